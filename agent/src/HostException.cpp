#include "agent/HostException.h"
#include "agent/AgentText.h"

namespace QELREVODURORUVODU_NAMESPACE {
namespace {

const char* const kHostErrorTexts[] = {
    "Memory not allocated. Out of Memory.",
    "More allocated memory neeeded copy data.",
    "Unknown error.",
    "Error when reading from STDIN.",
    "Unknown message type occured.",
    "Error when loading DLL.",
    "Error when loading function from the application.",
    "Error when loading function from the library.",
    "Error bad parameter occured.",
    "Internal error occured.",
    "Error when loading file.",
    "Error when parsing JSON",
    "Unknown atomic type occured.",
    "Unexpected confirm message.",
    "Unable to load library from the given URL.",
    "Error occured when uninitializing library.",
    "Error when accessing registry content.",
    "Error when deleting manifest before upgrade.",
    "Unable to download the file from the server.",
    "Wrong download URL of the file.",
    "Timeout when downloading the file.",
    "Downloading of the file aborted.",
    "Unable to connect to server with the file.",
    "URL with the file unavailable.",
    "Invalid response from the server when downloading the file.",
    "Error when processing redirection to another URL.",
    "Unable to parse the library config file.",
    "Invalid format of the library config file.",
    "Unable to get corresponding platform configuration from the library config file.",
    "Error when verifying the calling extension ID.",
    "Unable to parse signed config file of the library.",
    "Unable to verify signature of the config file for the library.",
    "Unable to create demanded folder structure when downloading library.",
    "Unable to create demanded file when downloading library.",
    "Unable to delete directory.",
    "Error when creating path.",
    "Library files does not correspond to the expected.",
    "Unable to compute library file hash.",
    "Error when extraction zib package of library files.",
    "Unable to create CInvoke context structure.",
    "Unable to delete CInvoke context structure.",
    "Unable to create CInvoke library structure.",
    "Unable to delete CInvoke library structure.",
    "Unable to create CInvoke function entrypoint structure.",
    "Unable to create CInvoke function structure.",
    "Unable to invoke function through CInvoke.",
    "Unknown base data type when parsing function parameters to CInvoke call.",
    "Unable to parse data type when parsing function parameters to CInvoke call.",
    "Unable to get array length when parsign function parametesrs to CInvoke call.",
    "Expected array value according the parameter definition, but it is not. When trying to initialize values to "
    "CInvoke call.",
    "Parameter value is empty when trying to initialize values to CInvoke call.",
    "Expected string value according the parameter definition, but it is not. When trying to initialize values to "
    "CInvoke call.",
    "Unable to parse output type of the function which shoud be call through CInvoke.",
    "Unable to add libraries directory path to the PATH variable.",
    "Unable to retype string to address in memory.",
    "Error when parsing definition of a structure from JSON string.",
    "Error working with CInvoke structure.",
    "Error when calling CoInitializeEx.",
    "Unable to construct app config file path.",
    "nable to load app config file.",
    "Unable to get specified node from the app config file.",
    "Unable to set log.",
    "Unable to load upgrade config.",
    "Unable to init upgrade library.",
    "Unable to set upgrade callback function.",
    "Unable to check new upgrade version on the server.",
    "Unable to download new upgrade.",
    "Unable to change application files when upgrading.",
    "Unable to create backup or copy binaries",
    "Error when trying to list named pipes",
    "Cannot obtain process ID using GetNamedPipeServerProcessId",
    "Error when checking security",
};

constexpr int kFirstCode = 10001;
constexpr int kLastCode = kFirstCode + static_cast<int>(sizeof kHostErrorTexts / sizeof kHostErrorTexts[0]) - 1;
static_assert(kLastCode == 10072, "the host error table ends at 10072");

} // namespace

std::string GetHostErrorText(int code)
{
    if (code == 0)
        return "No error.";
    if (code < kFirstCode || code > kLastCode)
        return "Unspecified error";
    return kHostErrorTexts[code - kFirstCode];
}

HostException::HostException(int code, const std::string& detail)
    : m_code(code), m_detail(detail), m_description(GetHostErrorText(code)), m_log(L"HostException")
{
    m_log.Error(W("Description: " + m_description + ". Message: " + m_detail));
}

HostException::HostException(const HostException& other)
    : m_code(other.m_code), m_detail(other.m_detail), m_description(other.m_description), m_log(L"HostException")
{
}

HostException& HostException::operator=(const HostException& other)
{
    m_code = other.m_code;
    m_detail = other.m_detail;
    m_description = other.m_description;
    return *this;
}

std::string HostException::GetMessageText() const
{
    std::string text = "Description: " + m_description;
    if (!text.empty())
        text += "   ";
    if (!m_detail.empty())
        text += "Message: " + m_detail;
    return text;
}

std::string HostException::GetMessageBase64() const
{
    return EncodeBase64(GetMessageText());
}

} // namespace QELREVODURORUVODU_NAMESPACE
