/*
 * Writes decoded content to a file in a given folder, opens it on the desktop and later deletes it
 * by its name prefix. ShellOpenFile takes the file name from PreviewFileName, whose "preview"
 * start is what CleanPreviewFiles looks for, so the two must change together. RecordPreviewName
 * picks the name part from a stored record's names.
 */
#include "PreviewFiles.h"

#include "ExtText.h"

#include "ExtBase64.h"
#include "ExtFiles.h"
#include "OvkxException.h"

#include <platform/ShellExecute.h>

#include <unistd.h>

#include <vector>

namespace QelPennonExt {
namespace {

std::string Clean(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '/' && c != '\0')
            out += c;
    return out;
}

} // namespace

std::string PreviewFileName(const std::string& name, const std::string& extension)
{
    // The name comes from a server: it must not lead out of the folder.
    const std::string cleanName = Clean(name);
    const std::string cleanExtension = Clean(extension);
    std::string file = "preview_" + (cleanName.empty() ? std::string("content") : cleanName) + "." + cleanExtension;
    return file;
}

void ShellOpenFile(const std::string& folder, const char* base64Data, const std::string& extension,
                   const std::string& name)
{
    // Armour with nothing inside is no content to open.
    const std::vector<uint8_t> bytes = Base64DecodeSome(base64Data);
    const std::string path = folder + "/" + PreviewFileName(name, extension);
    // Mode 0600 lets just the owner read the content; a failed write throws before anything is
    // opened.
    if (!WriteFileBytes(path, bytes, 0600))
        ThrowOvkxException(OvkxException::FileAccess);
    qelwin::ShellOpen(path);
}

void CleanPreviewFiles(const std::string& folder)
{
    for (const std::string& name : ListFiles(folder))
        if (name.compare(0, 7, "preview") == 0)
            unlink((folder + "/" + name).c_str());
}

std::string RecordPreviewName(const std::wstring& name, const std::wstring& fileName,
                              const std::wstring& fileNameStar)
{
    std::wstring chosen = !name.empty() ? name : !fileName.empty() ? fileName : fileNameStar;
    // Cuts at the last dot: "report.final.pdf" gives "report.final", and ".pdf" gives an empty
    // name, which PreviewFileName turns into "content".
    const size_t dot = chosen.rfind(L'.');
    if (dot != std::wstring::npos)
        chosen.erase(dot);
    return ToUtf8(chosen);
}

} // namespace QelPennonExt
