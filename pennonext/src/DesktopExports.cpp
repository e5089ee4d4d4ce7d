// The desktop exports: previews of contents, local files as contents,
// saving a content where the user chooses, stored data, and digests of a
// file the user picks.
#include "ContentStore.h"
#include "ExportFrame.h"
#include "ExtBase64.h"
#include "ExtFiles.h"
#include "ExtText.h"
#include "FileDialogs.h"
#include "OutBuffer.h"
#include "PreviewFiles.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace QelPennonExt {
namespace {

constexpr int32_t kContentNotFound = static_cast<int32_t>(0x87820013);
constexpr int32_t kNoFileChosen = static_cast<int32_t>(0x87820017);
// The user did choose a file, but it could not be written (OvkxSaveToDisk) or read
// (OvkxGetFileHash).
constexpr int32_t kChosenFile = static_cast<int32_t>(0x87820015);

// Names must match exactly: "sha-256" or "SHA-256 " with a space finds nothing. The numbers are
// passed to ComputeHash as they stand.
const std::map<std::string, int32_t>& HashAlgorithms()
{
    static const auto* table = new std::map<std::string, int32_t>{
        {"SHA-1", 1}, {"SHA-224", 2}, {"SHA-256", 3}, {"SHA-384", 4}, {"SHA-512", 5}};
    return *table;
}

// Pieces between semicolons; a final empty piece after a trailing one is
// no item, empty pieces between two are.
std::vector<std::string> HashNames(const std::string& text)
{
    // "SHA-1;;SHA-256;" gives "SHA-1", "" and "SHA-256": after the last semicolon `start` is 15,
    // the length of the text, and the loop ends. An empty text gives no names.
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        // Without a further semicolon find returns npos; the minimum turns that into the end of
        // the text, so that `end + 1` passes the size instead of wrapping to 0.
        const size_t end = std::min(text.find(';', start), text.size());
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

// `content` is either a content ID, whose record supplies data and names, or the base64 data
// itself.
OVKX_API int32_t OvkxContentPreview(const char* content, const char* extension)
{
    const wchar_t* name = L"OvkxContentPreview";
    const NamedLogger& logger = ExtensionLogger();
    // The level is tested first so that the argument is widened only when the line will be
    // written.
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: extension=%ls", name, ArgumentText(extension).c_str());
    if (content == nullptr || extension == nullptr)
        return RefuseArgument(name, L"content or extension is null");
    return RunExport(name, [&]() {
        const std::string folder = StartedWorkFolder();
        // Runs before the content is looked up, so it happens even when the ID turns out to be
        // unknown.
        CleanPreviewFiles(folder);
        if (IsContentId(content)) {
            const ContentRecord* record = ContentStore::Instance().Find(content);
            if (record == nullptr)
                return kContentNotFound;
            ShellOpenFile(folder, record->data.c_str(), extension, RecordPreviewName(record->name, record->fileName, record->fileNameStar));
        } else {
            // Data passed directly has no record to take a name from, hence the empty one.
            ShellOpenFile(folder, content, extension, std::string());
        }
        return 0;
    });
}

OVKX_API int32_t OvkxContentLoadFile(const char* selectedFileName, char** contentId)
{
    const wchar_t* name = L"OvkxContentLoadFile";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: filename=%ls", name, ArgumentText(selectedFileName).c_str());
    if (selectedFileName == nullptr || contentId == nullptr)
        return RefuseArgument(name, L"contentId or selectedFileName is null");
    return RunExport(name, [&]() {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(selectedFileName, bytes))
            return static_cast<int32_t>(0x87820002);
        ContentRecord record;
        // An empty file ends here: Base64Encode throws for zero bytes, RunExport returns the
        // exception's code, and nothing is stored.
        Base64Encode(bytes.data(), bytes.size(), record.data);
        // Swapping with a temporary frees the raw bytes at once, where clear() would keep their
        // memory beside the encoded text.
        std::vector<uint8_t>().swap(bytes);
        const std::string path = selectedFileName;
        // Either separator counts: "/tmp/a.pdf" and "C:\tmp\a.pdf" both give "a.pdf". Only this
        // last part goes into the record, not the folder.
        const size_t slash = path.find_last_of("/\\");
        record.fileName = ToWide(slash == std::string::npos ? path : path.substr(slash + 1), "UTF-8");
        record.id = NewContentId();
        // Copied before the move below, which leaves the record's own ID unspecified.
        const std::string id = record.id;
        ContentStore::Instance().Put(std::move(record));
        const int32_t status = CopyOut(id, contentId);
        if (status != 0)
            logger.Error(L"copy contentId string error");
        return status;
    });
}

// Finds and decodes the content before the dialog opens, so an unknown ID or invalid base64 fails
// without asking the user for a place. The file is written only after a path has been chosen.
OVKX_API int32_t OvkxSaveToDisk(const char* content, const char* fileName, const char* dialogText)
{
    const wchar_t* name = L"OvkxSaveToDisk";
    ExtensionLogger().Debug(name);
    if (content == nullptr)
        return RefuseArgument(name, L"content is null");
    return RunExport(name, [&]() {
        // Points either at the argument or into the stored record; nothing is copied until the
        // decoding.
        const char* data = content;
        if (IsContentId(content)) {
            const ContentRecord* record = ContentStore::Instance().Find(content);
            if (record == nullptr)
                return kContentNotFound;
            data = record->data.c_str();
        }
        // Armour with nothing inside is no content to save.
        const std::vector<uint8_t> bytes = Base64DecodeSome(data);
        // The file name and the dialog text are optional: null counts as empty. The suggested name
        // also determines the filter of the dialog.
        const std::wstring suggested = ToWide(fileName != nullptr ? fileName : "", "UTF-8");
        std::string path;
        if (!FileSaveDialog(ToWide(dialogText != nullptr ? dialogText : "", "UTF-8"), suggested,
                            SaveFilter(suggested), path))
            return kNoFileChosen;
        return WriteFileBytes(path, bytes) ? 0 : kChosenFile;
    });
}

// Hands out a record's base64 data as stored. There is no test of the ID's form or of the kind of
// content: any ID with a record is answered, anything else gives kContentNotFound.
OVKX_API int32_t OvkxGetSignature(const char* signedId, char** signedContent)
{
    const wchar_t* name = L"OvkxGetSignature";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: signedId=%ls", name, ArgumentText(signedId).c_str());
    if (signedId == nullptr || signedContent == nullptr)
        return RefuseArgument(name, L"signedId or signedContent is null");
    return RunExport(name, [&]() {
        const ContentRecord* record = ContentStore::Instance().Find(signedId);
        if (record == nullptr)
            return kContentNotFound;
        // CopyOut is used rather than CopyResponse, which would write the whole content to the log
        // at info level.
        return CopyOut(record->data, signedContent);
    });
}

// Lets the user pick one file and returns its digests as upper-case hex, joined by semicolons in
// the order of the names in `hashAlgs`. The names are checked only after the file has been chosen
// and read.
OVKX_API int32_t OvkxGetFileHash(const char* hashAlgs, const char* fileName, const char* dialogText,
                                 char** hashValues)
{
    const wchar_t* name = L"OvkxGetFileHash";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: hashAlgs=%ls", name, ArgumentText(hashAlgs).c_str());
    if (hashAlgs == nullptr || hashValues == nullptr)
        return RefuseArgument(name, L"hashAlgs or hashValues is null");
    return RunExport(name, [&]() {
        logger.Debug(L"before fileopendialog");
        std::string path;
        const bool chosen = FileOpenDialog(ToWide(dialogText != nullptr ? dialogText : "", "char"),
                                           ToWide(fileName != nullptr ? fileName : "", "char"), path);
        logger.Debug(L"after fileopendialog");
        if (!chosen)
            return kNoFileChosen;
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(path, bytes))
            return kChosenFile;
        QelPennonDll& dll = QelPennonDll::Instance();
        std::string data;
        // ComputeHash takes its input as base64, so the file is encoded once, ahead of the loop,
        // and the same text serves each algorithm.
        ThrowOnFailure(dll.Base64Encode(bytes, data));
        std::string result;
        for (const std::string& item : HashNames(hashAlgs)) {
            const auto algorithm = HashAlgorithms().find(item);
            // One unknown or empty name fails the whole call. For "SHA-1;MD5" the first digest is
            // computed, then dropped, and `hashValues` is not written.
            if (algorithm == HashAlgorithms().end())
                return static_cast<int32_t>(0x87820004);
            std::string digest64;
            ThrowOnFailure(dll.ComputeHash(data, algorithm->second, digest64));
            std::vector<uint8_t> digest;
            // The digest comes back as base64 too and has to be decoded before it can be written
            // as hex.
            ThrowOnFailure(dll.Base64Decode(digest64, digest));
            // The separator goes only between digests: "SHA-1;SHA-256" gives 40 hex digits, ";"
            // and 64 more. An empty `hashAlgs` leaves the result empty.
            if (!result.empty())
                result += ';';
            result += ToUpper(HexEncode(digest));
        }
        return CopyResponse(name, result, hashValues);
    });
}

} // extern "C"
