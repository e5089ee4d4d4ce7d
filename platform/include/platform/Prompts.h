// Message boxes and the file chooser. A program with a GUI (or a test)
// installs a handler; without one no window can be shown and every prompt
// answers 0 (no button, no file chosen).
#pragma once

#include <cstdint>
#include <string>

namespace qelwin {

struct MessageBoxRequest {
    std::u16string text;
    std::u16string caption;
    uint32_t type = 0; // MB_ buttons | icon, as MessageBoxW takes them
};

struct FileChooserRequest {
    std::u16string filter; // description and pattern pairs, each ended by a zero character
    uint32_t filterIndex = 0;
    std::u16string defaultExtension;
    std::u16string title;
    std::u16string initialFolder;
    bool open = true;
    uint32_t flags = 0; // OFN_ flags
};

class PromptHandler {
public:
    virtual ~PromptHandler() = default;
    // The button id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...).
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // True with `path` set when the user chose a file.
    virtual bool ChooseFile(const FileChooserRequest& request, std::u16string& path) = 0;
};

// The handler for the whole process (null: none); returns the previous one.
PromptHandler* SetPromptHandler(PromptHandler* handler);

int ShowMessageBox(const MessageBoxRequest& request);
bool ShowFileChooser(const FileChooserRequest& request, std::u16string& path);

constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_EXPLORER = 0x00080000;
constexpr uint32_t OFN_ENABLESIZING = 0x00800000;

} // namespace qelwin
