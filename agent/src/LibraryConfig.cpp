#include "agent/LibraryConfig.h"
#include "agent/AgentText.h"
#include "agent/LibraryFiles.h"
#include "agent/WinRegistry.h"

#include <pugixml.hpp>

namespace QelREVOduroruVodu {

namespace {

const wchar_t* const kRootName = L"QelPKIServiceLibraryConfig";

class Reader {
public:
    explicit Reader(const LogChannel& log) : m_log(log) {}

    // The first child element of that name, or 10028.
    int Child(const pugi::xml_node& element, const char* name, pugi::xml_node& child) const
    {
        child = element.child(name);
        if (child)
            return 0;
        m_log.ErrorF(L"LoadConfig: Config does not content element: %ls.", W(name).c_str());
        return 10028;
    }

    int Attribute(const pugi::xml_node& element, const char* name, pugi::xml_attribute& attribute) const
    {
        attribute = element.attribute(name);
        if (attribute)
            return 0;
        m_log.InfoF(L"LoadConfig: Element %ls does not content attribute: %ls.", W(element.name()).c_str(),
                    W(name).c_str());
        return 10028;
    }

private:
    static std::wstring W(const char* text) { return Utf8ToWide(text); }
    const LogChannel& m_log;
};

std::wstring TextOf(const pugi::xml_node& element)
{
    return Utf8ToWide(element.text().get());
}

std::wstring SettingOr(const char* name, const wchar_t* fallback)
{
    const std::string value = WinRegistry::getSecurityString(name);
    return value.empty() ? std::wstring(fallback) : Utf8ToWide(value.c_str());
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

} // namespace

std::pair<std::wstring, std::wstring> LibraryPlatform()
{
    return {SettingOr("LibraryArchitecture", L"x86_64"), SettingOr("LibraryOS", L"Linux")};
}

bool IsContainedRelativePath(const std::wstring& path)
{
    if (path.empty() || IsSeparator(path[0]) || (path.size() >= 2 && path[1] == L':'))
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

LibraryConfig::LibraryConfig() : log(L"Config") {}

int LibraryConfig::ParseConfig()
{
    log.Debug(L"ParseConfig(): begin.");
    pugi::xml_document document;
    const pugi::xml_parse_result loaded =
        configurationBytes.empty()
            ? pugi::xml_parse_result()
            : document.load_buffer(configurationBytes.data(), configurationBytes.size(),
                                   pugi::parse_default & ~pugi::parse_eol, pugi::encoding_auto);
    if (configurationBytes.empty() || !loaded) {
        log.Error(L"LoadConfig: Error when loading file content");
        return 10027;
    }
    log.Debug(L"ParseConfig(): document loaded.");
    const Reader read(log);
    const pugi::xml_node root = document.child("QelPKIServiceLibraryConfig");
    if (!root) {
        log.ErrorF(L"LoadConfig: Config does not content root element: %ls.", kRootName);
        return 10028;
    }
    pugi::xml_attribute attribute;
    if (int r = read.Attribute(root, "Version", attribute))
        return r;
    version = Utf8ToWide(attribute.value());

    log.Debug(L"ParseConfig(): starting to parse 'AllowedExtension'.");
    allExtensionsAllowed = false;
    allowedExtensions.clear();
    pugi::xml_node element;
    if (int r = read.Child(root, "AllowedExtensions", element))
        return r;
    if (int r = read.Attribute(element, "Spec", attribute))
        return r;
    if (std::string(attribute.value()) == "all") {
        log.Info(L"ParseConfig(): All extension allowed in the config");
        allExtensionsAllowed = true;
    }
    for (pugi::xml_node entry = element.child("Extension"); entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element)
            continue;
        pugi::xml_attribute id, name;
        if (int r = read.Attribute(entry, "Id", id))
            return r;
        if (int r = read.Attribute(entry, "Name", name))
            return r;
        log.InfoF(L"ParseConfig(): Allowed extension with ID: '%ls' Name: '%ls'", Utf8ToWide(id.value()).c_str(),
                  Utf8ToWide(name.value()).c_str());
        allowedExtensions.push_back({id.value(), name.value()});
    }

    log.Debug(L"ParseConfig(): finished to parse 'AllowedExtension'. Starting 'LibraryInfo'.");
    libraryName.clear();
    libraryUrl.clear();
    libraryVersion.clear();
    files.clear();
    pugi::xml_node info, child;
    if (int r = read.Child(root, "LibraryInfo", info))
        return r;
    if (int r = read.Child(info, "LibraryName", child))
        return r;
    libraryName = TextOf(child);
    if (int r = read.Child(info, "LibraryVersion", child))
        return r;
    libraryVersion = TextOf(child);
    for (const std::wstring* part : {&libraryName, &libraryVersion}) {
        if (!IsContainedRelativePath(*part) || part->find_first_of(L"/\\") != std::wstring::npos) {
            log.ErrorF(L"LoadConfig: '%ls' is not a folder name below the library folder.", part->c_str());
            return 10028;
        }
    }

    log.Debug(L"ParseConfig(): finished to parse 'LibraryInfo'. Starting 'LibrarySettings'.");
    pugi::xml_node settings, values;
    if (int r = read.Child(root, "LibrarySettings", settings))
        return r;
    if (int r = read.Child(settings, "LibraryReturnValues", values))
        return r;
    if (int r = read.Child(values, "Error", element))
        return r;
    for (; element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        pugi::xml_attribute type, value;
        if (int r = read.Attribute(element, "Type", type))
            return r;
        if (int r = read.Attribute(element, "Value", value))
            return r;
        returnValues.push_back({type.value(), value.as_int()});
    }

    log.Debug(L"ParseConfig(): finished to parse 'LibrarySettings'. Starting 'Platform'.");
    const std::pair<std::wstring, std::wstring> wanted = LibraryPlatform();
    bool matched = false;
    if (int r = read.Child(root, "Platform", element))
        return r;
    for (; element && !matched; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        pugi::xml_attribute architecture, os;
        if (int r = read.Attribute(element, "Architecture", architecture))
            return r;
        if (int r = read.Attribute(element, "OS", os))
            return r;
        if (Utf8ToWide(architecture.value()) != wanted.first || Utf8ToWide(os.value()) != wanted.second)
            continue;
        matched = true;
        pugi::xml_node url, list;
        if (int r = read.Child(element, "LibraryURL", url))
            return r;
        if (int r = read.Child(element, "LibraryFiles", list))
            return r;
        for (pugi::xml_node file = list.child("File"); file; file = file.next_sibling()) {
            if (file.type() != pugi::node_element)
                continue;
            pugi::xml_attribute hash, main;
            if (int r = read.Attribute(file, "Hash", hash))
                return r;
            const std::wstring name = TextOf(file);
            if (!IsContainedRelativePath(name)) {
                log.ErrorF(L"LoadConfig: file '%ls' does not lie below the library folder.", name.c_str());
                return 10028;
            }
            if (read.Attribute(file, "IsMainFile", main) == 0)
                mainFile = name;
            const std::string hashText = hash.value();
            files.push_back({name, std::vector<unsigned char>(hashText.begin(), hashText.end())});
        }
        libraryUrl = TextOf(url);
    }
    log.Debug(L"ParseConfig(): finished to parse 'Platform'.");
    if (!matched)
        return 10029;

    std::wstring folder;
    if (int r = GetUserDataRootPath(folder, L"/Qel REVOduroruVodu/lib/"))
        return r;
    libraryFolder = folder + libraryName + L"/" + libraryVersion + L"/";
    return 0;
}

} // namespace QelREVOduroruVodu
