/*
 * Turns the extension's wide and UTF-8 strings into a request for the process's file chooser and
 * its answer back into a UTF-8 path. The two dialogs differ in flags and filter and share Choose,
 * which derives the title, start folder and default extension from their arguments.
 */
#include "FileDialogs.h"

#include "ExtText.h"

#include <platform/Prompts.h>
#include <platform/TextConv.h>

namespace QelPennonExt {
namespace {

// The extension of the last path component without its dot, empty when it
// has none.
std::wstring ExtensionOf(const std::wstring& fileName)
{
    // The folder part is cut off first, so a dot in a folder name does not count: "/a.b/file" has
    // no extension, and "x.tar.gz" has "gz". Either kind of slash separates.
    const size_t slash = fileName.find_last_of(L"/\\");
    const std::wstring last = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = last.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : last.substr(dot + 1);
}

bool Choose(qelwin::FileChooserRequest& request, const std::wstring& dialogText, const std::wstring& fileName,
            std::string& path)
{
    request.title = ToUtf16(dialogText);
    const size_t slash = fileName.find_last_of(L"/\\");
    // A bare file name leaves the initial folder unset.
    if (slash != std::wstring::npos)
        request.initialFolder = ToUtf16(fileName.substr(0, slash));
    request.defaultExtension = ToUtf16(ExtensionOf(fileName));
    std::u16string chosen;
    if (!qelwin::ShowFileChooser(request, chosen) || chosen.empty())
        return false;
    // A path that cannot be converted comes back empty and is reported like a cancelled dialog.
    path = ToUtf8(FromUtf16(chosen.c_str()));
    return !path.empty();
}

} // namespace

std::u16string SaveFilter(const std::wstring& fileName)
{
    const std::wstring ext = ExtensionOf(fileName);
    const std::wstring label = ToUpperW(ext) + L" Files (*." + ext + L")";
    std::u16string filter;
    // Descriptions and patterns alternate. For "a/report.pdf" the texts are "PDF Files (*.pdf)",
    // "*.pdf", "All Files (*.*)" and "*.*". The zeros are part of the string, so passing the
    // result on through c_str() would keep just the first text.
    for (const std::wstring& text : {label, L"*." + ext, std::wstring(L"All Files (*.*)"), std::wstring(L"*.*")}) {
        filter += ToUtf16(text);
        filter += u'\0';
    }
    return filter;
}

bool FileSaveDialog(const std::wstring& dialogText, const std::wstring& fileName, const std::u16string& filter,
                    std::string& path)
{
    qelwin::FileChooserRequest request;
    request.open = false;
    request.filter = filter;
    request.filterIndex = 1;
    // Saving requires an existing folder but allows a new file name; the open dialog asks for an
    // existing file instead.
    request.flags = qelwin::OFN_EXPLORER | qelwin::OFN_HIDEREADONLY | qelwin::OFN_PATHMUSTEXIST;
    return Choose(request, dialogText, fileName, path);
}

bool FileOpenDialog(const std::wstring& dialogText, const std::wstring& fileName, std::string& path)
{
    qelwin::FileChooserRequest request;
    request.open = true;
    request.flags = qelwin::OFN_EXPLORER | qelwin::OFN_HIDEREADONLY | qelwin::OFN_FILEMUSTEXIST;
    return Choose(request, dialogText, fileName, path);
}

} // namespace QelPennonExt
