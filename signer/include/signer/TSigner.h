// The signing engine behind every Signer object and the C interface: the
// part the interface layer relies on now (construction and reset, the last
// error, the file-operation rule); its operations join it later.
#pragma once

#include <cstdint>
#include <string>

class TSigner {
public:
    TSigner();
    virtual ~TSigner();
    TSigner(const TSigner&) = delete;
    TSigner& operator=(const TSigner&) = delete;

    // Back to the defaults: the configuration reloaded, the text code page
    // override dropped, the log records cleared (its mask kept).
    void Reset();

    uint32_t GetLastErrorNumber() const { return lastErrorNumber_; }
    const std::string& GetLastErrorStr() const { return lastErrorText_; }
    // Records the outcome: 0 with the success text, else the number with
    // its error text in the current language. A text with a placeholder
    // takes `argument`, the operation's own: the provider name (5000, 5005,
    // 5008), the language (7001, 7002), the file name (7104, 7105), the
    // library's error text (706, 709 to 712, 751); empty when there is none.
    // Writes the record "error N: text" (level 8 for 0, else 1) and, after a
    // failure, the system's last error, which it leaves as it was.
    void SetLastError(uint32_t number, const std::string& argument = std::string());

    // Called before any file is touched by name: false with error 7121 once
    // a container has hosted a Signer object in this process.
    bool CheckFileOperation();

    // The process-wide hosting flag: set once, never cleared.
    static void SetHosted();
    static bool IsHosted();

    static constexpr uint32_t kErrorFileNotPermitted = 7121;
    static constexpr char kRegistryKey[] = "Software\\Qel\\qelsign";

private:
    void StoreLastError(uint32_t number, const std::string& argument);

    uint32_t lastErrorNumber_ = 0;
    std::string lastErrorText_;
};
