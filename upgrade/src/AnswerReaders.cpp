#include "upgrade/AnswerReaders.h"
#include "upgrade/ServerPath.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/QelHelpers.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"
#include "upgrade/ZipExtraction.h"

namespace {

xmlNodePtr First(const ResponseDocument& answer, const std::string& expression, xmlNodePtr context = nullptr)
{
    std::vector<xmlNodePtr> nodes = answer.evaluate(expression, context);
    return nodes.empty() ? nullptr : nodes.front();
}

// Text of an optional element, or the default when it is absent or blank.
std::string TextOr(const ResponseDocument& answer, xmlNodePtr element, const char* fallback)
{
    std::optional<std::string> text = element ? answer.text(element) : std::nullopt;
    return text ? *text : std::string(fallback);
}

// Leading white space, then decimal digits; the digits' value when at least
// one was read and the number fits 32 bits. `end` is set after the digits.
std::optional<uint32_t> ReadUnsigned(const std::string& text, size_t& position)
{
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    uint64_t value = 0;
    size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[position] - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
        ++position;
    }
    if (position == start)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

struct Placement {
    FileLocation location;
    bool dontTouch;
    std::wstring path; // as received, "/" between its parts
};

// Log texts that differ between folders and files.
struct EntryTexts {
    const wchar_t* dontTouchOutside;
    const wchar_t* noPath;
    const wchar_t* unsafePath;
    bool folder;
};

const EntryTexts kFolderTexts = {
    L"GetFileList: Příznak DontTouch nastaven pro složku mimo program_folder.",
    L"GetFileList: Chybí cesta spravovaného adresáře %d.",
    L"GetFileList: Cesta spravovaného adresáře \"%ls\" míří mimo svou složku.", true};
const EntryTexts kFileTexts = {
    L"GetFileList: Příznak DontTouch nastaven pro soubor mimo program_folder.",
    L"GetFileList: Chybí cesta spravovaného souboru %d.",
    L"GetFileList: Cesta spravovaného souboru \"%ls\" míří mimo svou složku.", false};

// Location, DontTouch flag and path of the number-th folder or file.
int32_t ReadPlacement(const ResponseDocument& answer, xmlNodePtr entry, int number, const EntryTexts& texts,
                      Placement& placement)
{
    placement.location = FileLocationFromText(TextOr(answer, First(answer, "./Location", entry), "program_folder"));
    placement.dontTouch = TextOr(answer, First(answer, "./DontTouch", entry), "no") == "yes";
    if (placement.dontTouch && placement.location != FileLocation::ProgramFolder) {
        WriteLog(QELUPGR_LOG_ERROR, texts.dontTouchOutside);
        return QELUPGR_ERR_ANSWER;
    }
    xmlNodePtr pathElement = First(answer, "./Path", entry);
    if (!pathElement) {
        WriteLog(QELUPGR_LOG_ERROR, texts.noPath, number);
        return QELUPGR_ERR_ANSWER;
    }
    if (int32_t result = Utf8ToWide(answer.text(pathElement).value_or(""), placement.path); result != QELUPGR_OK)
        return result;
    if (!IsSafeServerPath(placement.path, texts.folder)) {
        WriteLog(QELUPGR_LOG_ERROR, texts.unsafePath, placement.path.c_str());
        return QELUPGR_ERR_ANSWER;
    }
    return QELUPGR_OK;
}

int32_t ReadDirectories(const ResponseDocument& answer, UpdateFileList& remote)
{
    if (answer.evaluate("//DirList", nullptr).size() != 1)
        return QELUPGR_OK;
    int number = 0;
    for (xmlNodePtr dir : answer.evaluate("//DirList/Dir", nullptr)) {
        Placement placement;
        if (int32_t result = ReadPlacement(answer, dir, number, kFolderTexts, placement); result != QELUPGR_OK)
            return result;
        const std::wstring& received = placement.path;
        DirListEntry entry;
        entry.location = placement.location;
        entry.path = SlashesToBackslashes(received);
        if (entry.path.back() != L'\\')
            entry.path += L'\\'; // compared with installed folders, which end with one
        entry.state = placement.dontTouch ? EntryState::DontTouch : EntryState::Remote;
        remote.dirs.push_back(entry);
        WriteLog(QELUPGR_LOG_DEBUG, L"GetFileList: Adresář \"%ls\" přidán do filelistu.", received.c_str());
        ++number;
    }
    return QELUPGR_OK;
}

int32_t ReadFiles(const ResponseDocument& answer, UpdateFileList& remote)
{
    std::vector<xmlNodePtr> files = answer.evaluate("//FileList/File", nullptr);
    if (answer.evaluate("//FileList", nullptr).size() != 1 || files.empty()) {
        WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Odpověď neobsahuje žádné soubory.");
        return QELUPGR_ERR_ANSWER;
    }
    int number = 0;
    for (xmlNodePtr file : files) {
        Placement placement;
        if (int32_t result = ReadPlacement(answer, file, number, kFileTexts, placement); result != QELUPGR_OK)
            return result;
        const std::wstring& path = placement.path;
        xmlNodePtr hashElement = First(answer, "./Hash", file);
        if (!hashElement) {
            WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Chybí hash spravovaného souboru \"%ls\".", path.c_str());
            return QELUPGR_ERR_ANSWER;
        }
        xmlNodePtr sizeElement = First(answer, "./FileSize", file);
        if (!sizeElement) {
            WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Chybí velikost spravovaného souboru \"%ls\".", path.c_str());
            return QELUPGR_ERR_ANSWER;
        }
        size_t position = 0;
        std::optional<uint32_t> size = ReadUnsigned(answer.text(sizeElement).value_or(""), position);
        if (!size) {
            WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Neplatná velikost spravovaného souboru \"%ls\".", path.c_str());
            return QELUPGR_ERR_ANSWER;
        }
        FileListEntry entry;
        if (int32_t result = entry.hash.loadFromString(answer.text(hashElement).value_or("")); result != QELUPGR_OK) {
            WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se načíst hash spravovaného souboru \"%ls\".", path.c_str());
            return result;
        }
        entry.location = placement.location;
        entry.path = SlashesToBackslashes(path);
        entry.state = placement.dontTouch ? EntryState::DontTouch : EntryState::Remote;
        entry.size = *size;
        remote.files.push_back(entry);
        WriteLog(QELUPGR_LOG_DEBUG, L"GetFileList: Soubor \"%ls\" přidán do filelistu.", path.c_str());
        ++number;
    }
    return QELUPGR_OK;
}

bool IsBase64Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Base64 of the standard alphabet with its padding; white space between the
// characters is allowed, anything else is refused.
unsigned char* DecodeBase64(const std::string& text, size_t* length)
{
    size_t significant = 0;
    size_t padding = 0;
    for (char c : text) {
        if (IsBase64Blank(c))
            continue;
        bool alphabet = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        if (c == '=')
            ++padding;
        else if (!alphabet || padding > 0)
            return nullptr;
        ++significant;
    }
    if (padding > 2 || significant % 4 != 0)
        return nullptr;
    if (significant == 0) {
        *length = 0;
        return static_cast<unsigned char*>(std::calloc(1, 1));
    }
    return qel_base64_decode(text.c_str(), length);
}

int32_t DecodeElement(const ResponseDocument& answer, const char* expression, const wchar_t* missing,
                      const wchar_t* invalid, unsigned char** content, size_t* length)
{
    xmlNodePtr element = First(answer, expression);
    if (!element) {
        WriteLog(QELUPGR_LOG_ERROR, L"%ls", missing);
        return QELUPGR_ERR_ANSWER;
    }
    *content = DecodeBase64(answer.text(element).value_or(""), length);
    if (!*content || *length > UINT32_MAX) {
        std::free(*content);
        *content = nullptr;
        WriteLog(QELUPGR_LOG_ERROR, L"%ls", invalid);
        return QELUPGR_ERR_ANSWER;
    }
    return QELUPGR_OK;
}

} // namespace

int32_t ReadAnswerEnvelope(const ResponseDocument& answer, const wchar_t* prefix)
{
    xmlNodePtr body = First(answer, "//Body");
    std::optional<std::string> status = body ? answer.attribute(body, "status") : std::nullopt;
    if (status && *status == "ok") {
        std::vector<xmlNodePtr> oks = answer.evaluate("//OK", nullptr);
        if (oks.size() != 1) {
            WriteLog(QELUPGR_LOG_ERROR, L"%lsOdpověď neobsahuje element OK.", prefix);
            return QELUPGR_ERR_ANSWER;
        }
        if (answer.attribute(oks.front(), "repo_update").value_or("") == "yes") {
            WriteLog(QELUPGR_LOG_INFO, L"%lsProbíhá údržba repozitáře.", prefix);
            return QELUPGR_ERR_REPO_UPDATE;
        }
        return QELUPGR_OK;
    }
    if (status && *status == "error") {
        std::wstring code, message;
        int32_t result = Utf8ToWide(TextOr(answer, First(answer, "./Error/Code", body), "unknown"), code);
        if (result == QELUPGR_OK)
            result = Utf8ToWide(TextOr(answer, First(answer, "./Error/Message", body), "unspecified"), message);
        if (result != QELUPGR_OK)
            return result;
        SetLastServerError(code, message);
        WriteLog(QELUPGR_LOG_ERROR, L"%lsServer vrátil chybovou odpověď %ls : %ls", prefix, code.c_str(), message.c_str());
        return QELUPGR_ERR_SERVER;
    }
    WriteLog(QELUPGR_LOG_ERROR, L"%lsOdpověď neobsahuje element Body s platným stavem.", prefix);
    return QELUPGR_ERR_ANSWER;
}

int32_t ReadFileListPayload(const ResponseDocument& answer, UpdateFileList& remote, std::vector<uint32_t>& version)
{
    xmlNodePtr versionElement = First(answer, "//Version");
    if (!versionElement) {
        WriteLog(QELUPGR_LOG_ERROR, L"GetFileList: Odpověď neobsahuje element Version.");
        return QELUPGR_ERR_ANSWER;
    }
    std::string versionText = answer.text(versionElement).value_or("");
    size_t position = 0;
    while (std::optional<uint32_t> part = ReadUnsigned(versionText, position)) {
        version.push_back(*part);
        ++position; // one separator of any kind
    }
    if (int32_t result = ReadDirectories(answer, remote); result != QELUPGR_OK)
        return result;
    return ReadFiles(answer, remote);
}

int32_t ReadFilePayload(const ResponseDocument& answer, unsigned char** content, uint32_t* length)
{
    unsigned char* decoded = nullptr;
    size_t decodedLength = 0;
    int32_t result = DecodeElement(answer, "//File", L"GetFile: Odpověď neobsahuje element File.",
                                   L"GetFile: Odpověď obsahuje neplatný element File. (Nepodařilo se převést soubor z "
                                   L"kódování Base64.)",
                                   &decoded, &decodedLength);
    if (result != QELUPGR_OK)
        return result;
    *content = decoded;
    *length = static_cast<uint32_t>(decodedLength);
    return QELUPGR_OK;
}

int32_t ReadZipPayload(const ResponseDocument& answer, std::vector<DownloadItem>& items, const TransferLimits& limits)
{
    unsigned char* archive = nullptr;
    size_t archiveLength = 0;
    int32_t result = DecodeElement(answer, "//ZIP", L"GetZipFile: Odpověď neobsahuje element ZIP.",
                                   L"GetZipFile: Odpověď obsahuje neplatný element ZIP. (Nepodařilo se převést soubor "
                                   L"z kódování Base64.)",
                                   &archive, &archiveLength);
    if (result != QELUPGR_OK)
        return result;
    std::unique_ptr<unsigned char, decltype(&std::free)> held(archive, &std::free);
    return ExtractZipItems(archive, archiveLength, items, limits);
}
