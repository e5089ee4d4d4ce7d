// The signer's message boxes (caption "QelSign"), its string resources and
// opening a file with its associated program.
#pragma once

#include <cstdint>
#include <string>

class TUtilUi {
public:
    virtual ~TUtilUi() = default;

    // Narrow texts are in the code page of the current text language.
    static int MsgQuestion(const std::string& text);
    static int MsgQuestion(const std::u16string& text);
    static int MsgError(const std::string& text);
    static int MsgError(const std::u16string& text);
    static int MsgStop(const std::string& text);
    static int MsgStop(const std::u16string& text);
    static int MsgInfo(const std::string& text);
    static int MsgInfo(const std::u16string& text);
    static int MsgInfoOkCancel(const std::string& text);
    static int MsgInfoOkCancel(const std::u16string& text);
    static int MsgWarning(const std::string& text);
    static int MsgWarning(const std::u16string& text);
    static int MsgWarningYesNoCancel(const std::string& text);
    static int MsgWarningYesNoCancel(const std::u16string& text);

    // The module's string resources (100: "QelSign"); empty when missing.
    // The thread's last error is kept.
    static std::u16string LoadResString(uint32_t id);
    static std::string LoadResStringA(uint32_t id);

    // Opens the file with /usr/bin/xdg-open (verb "open" only): 0 when it
    // started the file's program, 7104 when no program is associated with
    // it (or another verb is asked for), 7105 for any other failure.
    static int ShellExecute(const std::u16string& file, const std::u16string& verb);

    // The open or save dialog; non-zero with `path` set when a file was
    // chosen. The save dialog also takes a new file.
    static int FileDialog(std::u16string& path, const std::u16string& filter, uint32_t filterIndex,
                          const std::u16string& defaultExtension, const std::u16string& title,
                          const std::u16string& initialFolder, bool open);
    static int FileDialog(std::u16string& path, const std::u16string& filter) {
        return FileDialog(path, filter, 1, u"", u"", u"", true);
    }

    static constexpr int kErrorNoAssociation = 7104;
    static constexpr int kErrorFileProcessing = 7105;
};
