#include "signer/TResource.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "TResourceTable.h"
#include "platform/TextConv.h"
#include "signer/TUtil.h"

namespace {

std::mutex g_instanceLock;
std::shared_ptr<TResource> g_instance;

constexpr size_t kFormatBuffer = 1024;

std::string ToCodePage(const char* utf8, unsigned codePage) {
    if (utf8 == nullptr)
        return {};
    if (auto exact = qelwin::Utf8ToCodePage(utf8, codePage))
        return *exact;
    // A character the code page lacks (the reader line of the English
    // table) is approximated rather than losing the whole text.
    return qelwin::ConvertEncoding(utf8, "UTF-8", qelwin::CodePageName(codePage) + "//TRANSLIT").value_or(std::string());
}

} // namespace

TResource::TResource() {
    for (const TResourceRow* row = kResourceTable; row->number != -1; ++row)
        texts_[row->number] = {ToCodePage(row->czech, 1250), ToCodePage(row->slovak, 1250),
                               ToCodePage(row->english, 1252)};
    languageNames_ = {{0, "CZ"}, {1, "SK"}, {2, "EN"}};
}

std::shared_ptr<TResource> TResource::GetInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance)
        g_instance = std::make_shared<TResource>();
    return g_instance;
}

void TResource::ReleaseInstance() {
    std::shared_ptr<TResource> old;
    std::lock_guard<std::mutex> guard(g_instanceLock);
    old.swap(g_instance);
}

std::string& TResource::LoadString(std::string& out, int number) const {
    uint32_t language = language_;
    auto it = texts_.find(number);
    out = it == texts_.end() || language >= it->second.size() ? std::string() : it->second[language];
    return out;
}

std::u16string& TResource::LoadStringW(std::u16string& out, int number) const {
    std::string text;
    LoadString(text, number);
    out = TUtil::MultiByteToWide(text, GetLanguageCodePage());
    return out;
}

std::u16string TResource::TextW(int number) {
    std::u16string text;
    GetInstance()->LoadStringW(text, number);
    return text;
}

std::string TResource::Format(int number, const char* format, va_list args) const {
    (void)number;
    char buffer[kFormatBuffer];
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

std::string& TResource::FormatText(std::string& out, int number, ...) const {
    std::string format;
    LoadString(format, number);
    va_list args;
    va_start(args, number);
    out = Format(number, format.c_str(), args);
    va_end(args);
    return out;
}

std::string& TResource::FormatErrorText(std::string& out, int errorNumber, ...) const {
    out.clear();
    if (errorNumber < 0 || errorNumber > 10000)
        return out;
    std::string format;
    LoadString(format, 10000 + errorNumber);
    if (format.empty())
        return out;
    va_list args;
    va_start(args, errorNumber);
    out = Format(errorNumber, format.c_str(), args);
    va_end(args);
    return out;
}

std::string& TResource::FormatErrorTextWith(std::string& out, int errorNumber, const std::string& argument) const {
    out.clear();
    if (errorNumber < 0 || errorNumber > 10000)
        return out;
    std::string format;
    LoadString(format, 10000 + errorNumber);
    for (size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && (next == 's' || next == 'd' || next == 'i')) {
            out += argument;
            ++i;
        } else if (format[i] == '%' && next == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    if (out.size() >= kFormatBuffer)
        out.resize(kFormatBuffer - 1); // as a formatted text is cut
    return out;
}

std::string& TResource::FormatPlural(std::string& out, int count, int one, int twoToFour, int more) const {
    int number = count == 1 ? one : (count >= 2 && count <= 4 ? twoToFour : more);
    return FormatText(out, number, count);
}

bool TResource::SetLanguage(uint32_t index) {
    if (index > 2)
        return false;
    language_ = index;
    return true;
}

bool TResource::SetLanguageStr(const std::string& name) {
    std::string upper = TUtil::ToUpper(name);
    for (const auto& [index, languageName] : languageNames_)
        if (languageName == upper) {
            language_ = index;
            return true;
        }
    return false;
}

std::string TResource::GetLanguageStr() const {
    auto it = languageNames_.find(language_);
    return it == languageNames_.end() ? std::string() : it->second;
}

uint32_t TResource::GetCodePage() const {
    uint32_t override = codePageOverride_;
    return override != kNoOverride ? override : GetLanguageCodePage();
}

bool TResource::IsUnicodeCodePage() const {
    uint32_t cp = GetCodePage();
    return cp == 1200 || cp == 1201;
}

uint32_t TResource::GetLanguageCodePage() const { return language_ == 2 ? 1252 : 1250; }
