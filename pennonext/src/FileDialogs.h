// The file dialogs of the desktop exports over the process's file chooser
// (platform/Prompts.h): true with the chosen path, false when no file was
// chosen (cancelled, or no display).
#pragma once

#include <string>

namespace QelPennonExt {

// `filter`: description and pattern texts, each ended by a zero character. `fileName` is the suggested name: its folder
// is where the dialog opens, its extension the default one.
bool FileSaveDialog(const std::wstring& dialogText, const std::wstring& fileName, const std::u16string& filter,
                    std::string& path);
bool FileOpenDialog(const std::wstring& dialogText, const std::wstring& fileName, std::string& path);

// The save dialog's filter for a suggested file name: "<EXT> Files (*.ext)",
// "*.ext", "All Files (*.*)", "*.*" (ext from the last dot of the last path
// component, EXT upper case).
std::u16string SaveFilter(const std::wstring& fileName);

} // namespace QelPennonExt
