// The signing module's user-visible texts in Czech, Slovak and English,
// keyed by number (error texts at 10000 + error number), and the code page
// in which the engine treats message texts.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TResource {
public:
    TResource();
    virtual ~TResource() = default;

    // The process-wide texts, made on first use. Callers keep the pointer
    // while they use it; ReleaseInstance only forgets it.
    static std::shared_ptr<TResource> GetInstance();
    static void ReleaseInstance();

    // Text of `number` in the current language (its code page); empty when
    // the number is unknown.
    std::string& LoadString(std::string& out, int number) const;
    std::u16string& LoadStringW(std::u16string& out, int number) const;
    // The same of the process-wide texts, as a value.
    static std::u16string TextW(int number);
    // printf-style use of text `number`, cut at 1023 characters.
    std::string& FormatText(std::string& out, int number, ...) const;
    // Text 10000 + errorNumber for 0..10000, formatted; empty otherwise.
    std::string& FormatErrorText(std::string& out, int errorNumber, ...) const;
    // The same with every "%s", "%d" or "%i" of the text filled with
    // `argument` as it stands ("%%" gives "%"), so no text ever reads an
    // argument that was not passed.
    std::string& FormatErrorTextWith(std::string& out, int errorNumber, const std::string& argument) const;
    // Text for one, for two to four, or for the rest, formatted with count.
    std::string& FormatPlural(std::string& out, int count, int one, int twoToFour, int more) const;

    bool SetLanguage(uint32_t index);
    bool SetLanguageStr(const std::string& name);
    std::string GetLanguageStr() const;
    uint32_t GetLanguage() const { return language_; }

    uint32_t GetCodePage() const;
    void SetCodePage(uint32_t codePage) { codePageOverride_ = codePage; }
    void ResetCodePage() { codePageOverride_ = kNoOverride; }
    bool IsUnicodeCodePage() const;
    uint32_t GetLanguageCodePage() const;

    static constexpr uint32_t kNoOverride = 65535;

private:
    std::string Format(int number, const char* format, va_list args) const;

    std::atomic<uint32_t> language_{0};
    std::map<int, std::vector<std::string>> texts_;
    std::map<uint32_t, std::string> languageNames_;
    std::atomic<uint32_t> codePageOverride_{kNoOverride};
};
