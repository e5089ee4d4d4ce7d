#include "maintenance/ConfigFile.h"
#include "maintenance/DeleteFileAction.h"
#include "maintenance/SignedFile.h"
#include "maintenance/TextFunctions.h"

#include <common/QelContainers.h>
#include <platform/TextConv.h>

#include <pugixml.hpp>

namespace QelMaintenance {
namespace {

std::wstring W(const char* text)
{
    return qelwin::Utf8ToWideLossy(text);
}

// The value of the element's first text or CDATA child, as written.
std::wstring TextOf(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return W(child.value());
    return std::wstring();
}

Sha1Hash HashOf(const pugi::xml_attribute& attribute)
{
    Sha1Hash hash;
    hash.LoadFromString(WideToCodePage(W(attribute.value()), kAnsiCodePage).c_str());
    return hash;
}

} // namespace

ConfigFile::ConfigFile() : m_log(L"ConfigFile") {}

bool ConfigFile::LoadOXBFile(const std::wstring& path)
{
    SignedFile file;
    return LoadSigned(file, file.LoadFile(path.c_str()));
}

bool ConfigFile::LoadOXBDescriptor(int fd)
{
    SignedFile file;
    return LoadSigned(file, file.LoadDescriptor(fd));
}

bool ConfigFile::LoadSigned(SignedFile& file, uint32_t loaded)
{
    if (loaded != 0) {
        m_log.Error(L"LoadOXBFile: LoadFile failed.");
        file.Clear();
        return false;
    }
    if (file.VerifySignature() != 0) {
        m_log.Error(L"LoadOXBFile: VerifySignature failed.");
        file.Clear();
        return false;
    }
    std::vector<uint8_t> payload(file.GetPayload(), file.GetPayload() + file.GetPayloadLength());
    file.Clear();
    return LoadBuffer(payload);
}

bool ConfigFile::LoadBuffer(const std::vector<uint8_t>& bytes)
{
    // An empty payload has no first byte to take: qelstd's 100.
    const uint8_t& first = qelstd::SafeAt(bytes, 0);
    if (m_loadTried) {
        m_log.Error(L"LoadBuffer: Configuration already loaded.");
        return false;
    }
    m_loadTried = true;

    pugi::xml_document document;
    if (!document.load_buffer(&first, bytes.size())) {
        m_log.Error(L"LoadBuffer: Parse XML failed.");
        return false;
    }
    const pugi::xml_node root = document.child("QEL_UPGRADE");
    if (!root) {
        m_log.Error(L"LoadBuffer: Root node doesn't contain element QEL_UPGRADE.");
        return false;
    }
    const pugi::xml_attribute version = root.attribute("version");
    if (!version) {
        m_log.Error(L"LoadBuffer: QEL_UPGRADE doesn't containt attribute version.");
        return false;
    }
    m_version = W(version.value());

    if (const pugi::xml_node folder = root.child("SetupFolder"))
        m_setupFolder = TextOf(folder);

    for (pugi::xml_node node : root.child("PreUpgradeActions").children("DeleteFile")) {
        const std::wstring path = TextOf(node);
        m_log.Info(L"LoadBuffer: Parsed PreUpgradeAction-DeleteFile (filepath: %ls)", path.c_str());
        preUpgradeActions.emplace_back(new DeleteFileAction(path));
    }
    for (pugi::xml_node node : root.child("SetupFiles").children("File")) {
        const pugi::xml_attribute hash = node.attribute("hash");
        if (!hash)
            continue;
        const std::wstring name = TextOf(node);
        const std::wstring args = W(node.attribute("args").value());
        m_log.Info(L"LoadBuffer: Parsed SetupFile (filename: %ls, hash: %ls, args: %ls)", name.c_str(),
                   W(hash.value()).c_str(), args.c_str());
        m_setupFiles.emplace_back(HashOf(hash), name, args);
    }
    for (pugi::xml_node node : root.child("UpgradeFiles").children("File")) {
        const pugi::xml_attribute hash = node.attribute("hash");
        if (!hash)
            continue;
        const std::wstring name = TextOf(node);
        m_log.Info(L"LoadBuffer: Parsed UpgradeFile (filename: %ls, hash: %ls)", name.c_str(),
                   W(hash.value()).c_str());
        m_upgradeFiles.emplace_back(HashOf(hash), name, std::wstring());
    }
    for (pugi::xml_node node : root.child("PostUpgradeActions").children("RunFile")) {
        const std::wstring name = TextOf(node);
        const std::wstring args = W(node.attribute("args").value());
        m_log.Info(L"LoadBuffer: Parsed PostUpgradeAction (filename: %ls, args: %ls)", name.c_str(), args.c_str());
        m_postUpgradeActions.emplace_back(Sha1Hash(), name, args);
    }
    if (const pugi::xml_node run = root.child("RunAfterUpgrade")) {
        m_runAfterUpgrade = TextOf(run);
        m_log.Info(L"LoadBuffer: Parsed RunAfterUpgrade (filename: %ls)", m_runAfterUpgrade.c_str());
    }
    m_loaded = true;
    return true;
}

bool ConfigFile::Matches(const FileEntry& entry, const std::wstring& upperName, const Sha1Hash& hash)
{
    return ToUpper(entry.GetFileName()) == upperName && entry.GetHash().Print() == hash.Print();
}

const FileEntry* ConfigFile::FindSetupFile(const std::wstring& name, const Sha1Hash& hash) const
{
    if (!m_loaded)
        return nullptr;
    const std::wstring upper = ToUpper(name);
    for (const FileEntry& entry : m_setupFiles)
        if (Matches(entry, upper, hash))
            return &entry;
    return nullptr;
}

std::vector<std::wstring> ConfigFile::GetUpgradeFileNames() const
{
    std::vector<std::wstring> names;
    for (const FileEntry& entry : m_upgradeFiles)
        names.push_back(entry.GetFileName());
    return names;
}

bool ConfigFile::IsUpgradeFile(const std::wstring& name, const Sha1Hash& hash) const
{
    if (!m_loaded)
        return false;
    const std::wstring upper = ToUpper(name);
    for (const FileEntry& entry : m_upgradeFiles)
        if (Matches(entry, upper, hash))
            return true;
    return false;
}

bool ConfigFile::CheckPostUpgradeAction(const std::wstring& name, const Sha1Hash& hash) const
{
    if (!m_loaded)
        return false;
    const std::wstring upper = ToUpper(name);
    for (const FileEntry& entry : m_postUpgradeActions) {
        const std::wstring entryName = ToUpper(entry.GetFileName());
        m_log.Info(L"CheckPostUpgradeAction: Comparing with upgrade file (filenameA: %ls, filenameB: %ls)",
                   entryName.c_str(), upper.c_str());
        if (entryName == upper && IsUpgradeFile(name, hash))
            return true;
    }
    for (const FileEntry& entry : m_setupFiles) {
        const std::wstring path = ToUpper(m_setupFolder + L"\\" + entry.GetFileName());
        const std::string entryHash = entry.GetHash().Print();
        m_log.Info(L"CheckPostUpgradeAction: Comparing with setup file (filenameA: %ls, filenameB: %ls, hashA: %hs, "
                   L"hashB: %hs)",
                   path.c_str(), upper.c_str(), hash.Print().c_str(), entryHash.c_str());
        if (path == upper && entryHash == hash.Print())
            return true;
    }
    return false;
}

} // namespace QelMaintenance
