// Preview files: a content written into the work folder as
// "preview_<name>.<extension>" and opened in the user's program for it.
#pragma once

#include <string>

namespace QelPennonExt {

// The file's name for a content's name and extension: "/" and NUL are left
// out, an empty name reads "content", and the result is never a way out of
// the folder.
std::string PreviewFileName(const std::string& name, const std::string& extension);
// The name a stored content is previewed under: its name, else its file
// name, else its extended file name, without the last extension.
std::string RecordPreviewName(const std::wstring& name, const std::wstring& fileName,
                              const std::wstring& fileNameStar);
// Decodes the data (exception 100 for null, 104 for invalid data), writes
// the file with mode 0600 (106 when it cannot be written) and opens it
// with the desktop's program.
void ShellOpenFile(const std::string& folder, const char* base64Data, const std::string& extension,
                   const std::string& name);
// Deletes the files of the folder whose names begin with "preview".
void CleanPreviewFiles(const std::string& folder);

} // namespace QelPennonExt
