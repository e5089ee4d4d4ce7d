#include "platform/TextConv.h"

#include <cerrno>
#include <gconv.h>
#include <iconv.h>
#include <langinfo.h>
#include <algorithm>
#include <cstring>

#include "platform/SecureWipe.h"

namespace qelwin {
namespace {

// wchar_t is UTF-32 in host byte order on Linux.
const char* WideName()
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-32LE" : "UTF-32BE";
}

const char* Utf16Name()
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";
}

// Makes `out` at least `size` bytes long without leaving a copy of what it
// held in memory given back: a growing string is moved to a larger buffer by
// hand and the old one wiped.
void GrowWiping(std::string& out, size_t size)
{
    if (size <= out.size())
        return;
    if (size > out.capacity()) {
        std::string larger;
        larger.reserve(std::max(out.capacity() * 2, size));
        larger.assign(out);
        SecureWipe(out);
        out.swap(larger);
    }
    out.resize(size);
}

// glibc's iconv passes a text through buffers of its own between the steps
// of a conversion (UTF-8 to its internal UCS-4 to UTF-16, say) and frees
// them unwiped in iconv_close: they are wiped first.
void CloseWiping(iconv_t cd)
{
    auto* info = reinterpret_cast<__gconv_t>(cd);
    for (size_t step = 0; step + 1 < info->__nsteps; ++step) {
        __gconv_step_data& data = info->__data[step];
        if (data.__outbuf != nullptr && data.__outbufend > data.__outbuf)
            SecureWipe(data.__outbuf, static_cast<size_t>(data.__outbufend - data.__outbuf));
    }
    iconv_close(cd);
}

// An iconv descriptor, closed (and wiped) when it goes.
struct Converter {
    iconv_t cd;
    Converter(const char* from, const char* to) : cd(iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (Open())
            CloseWiping(cd);
    }
    bool Open() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts what is left of the input in one run, straight into `out` from
// `used` on (first into the room reserved for it, then doubling); `out` may
// end up longer than `used`, the callers cut it. Stops at invalid or
// incomplete input with `input` on its first byte and gives iconv's errno;
// 0 once all of it went through (the shift state flushed).
int ConvertInto(iconv_t cd, const char*& input, size_t& inLeft, std::string& out, size_t& used)
{
    GrowWiping(out, std::max(used + inLeft + 16, out.capacity()));
    bool flushing = false;
    while (true) {
        char* in = const_cast<char*>(input);
        char* outPtr = &out[used];
        size_t outLeft = out.size() - used;
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        input = in;
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (flushing)
                return 0;
            flushing = true;
            continue;
        }
        if (errno != E2BIG)
            return errno;
        GrowWiping(out, out.size() * 2);
    }
}

// Any text may be a secret (a PIN on its way to a card), so every buffer the
// conversion fills is wiped before it is given back.
std::optional<std::string> Iconv(const char* input, size_t size, const char* from, const char* to)
{
    Converter converter(from, to);
    if (!converter.Open())
        return std::nullopt;
    std::string out;
    size_t used = 0;
    const int error = ConvertInto(converter.cd, input, size, out, used);
    if (error != 0) {
        SecureWipe(out);
        return std::nullopt;
    }
    out.resize(used);
    return out;
}

// The lenient conversion: each unit of the input that cannot be converted
// (a byte of UTF-8, a wide character) is skipped and `replacement` written
// in its place. The caller reserves `out` for the longest result, so that
// it never moves.
void ConvertReplacing(const char* input, size_t size, const char* from, const char* to, size_t unit,
                      const std::string& replacement, std::string& out)
{
    Converter converter(from, to);
    size_t used = 0;
    while (size > 0) {
        if (converter.Open() && ConvertInto(converter.cd, input, size, out, used) == 0)
            break;
        const size_t skipped = std::min(unit, size);
        input += skipped;
        size -= skipped;
        GrowWiping(out, used + replacement.size());
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
    }
    out.resize(used);
}

// The bytes as characters; the bytes are wiped.
template <typename CharT>
std::basic_string<CharT> FromBytes(std::string& bytes)
{
    std::basic_string<CharT> result(bytes.size() / sizeof(CharT), CharT());
    std::memcpy(&result[0], bytes.data(), result.size() * sizeof(CharT));
    SecureWipe(bytes);
    return result;
}

} // namespace

std::optional<std::wstring> Utf8ToWide(const std::string& text)
{
    auto bytes = Iconv(text.data(), text.size(), "UTF-8", WideName());
    if (!bytes)
        return std::nullopt;
    return FromBytes<wchar_t>(*bytes);
}

std::optional<std::string> WideToUtf8(const std::wstring& text)
{
    return Iconv(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), WideName(), "UTF-8");
}

std::optional<std::u16string> WideToUtf16(const std::wstring& text)
{
    auto bytes = Iconv(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), WideName(), Utf16Name());
    if (!bytes)
        return std::nullopt;
    return FromBytes<char16_t>(*bytes);
}

std::optional<std::wstring> Utf16ToWide(const std::u16string& text)
{
    auto bytes = Iconv(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t), Utf16Name(), WideName());
    if (!bytes)
        return std::nullopt;
    return FromBytes<wchar_t>(*bytes);
}

std::wstring Utf8ToWideLossy(const std::string& text)
{
    // Every byte gives at most one wide character. Only the bad byte is lost:
    // what follows it may be a character.
    const wchar_t replacement = L'\xFFFD';
    std::string bytes;
    bytes.reserve((text.size() + 1) * sizeof(wchar_t));
    ConvertReplacing(text.data(), text.size(), "UTF-8", WideName(), 1,
                     std::string(reinterpret_cast<const char*>(&replacement), sizeof(replacement)), bytes);
    return FromBytes<wchar_t>(bytes);
}

std::string WideToUtf8Lossy(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() * 4 + 16); // never moved: no copy left behind
    ConvertReplacing(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), WideName(), "UTF-8",
                     sizeof(wchar_t), "?", out);
    return out;
}

std::string WideToUtf16LeBytes(const std::wstring& text)
{
    auto bytes = Iconv(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), WideName(), "UTF-16LE");
    return bytes ? std::move(*bytes) : std::string();
}

std::optional<std::wstring> Utf16LeBytesToWide(const std::string& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    auto wide = Iconv(bytes.data(), bytes.size(), "UTF-16LE", WideName());
    if (!wide)
        return std::nullopt;
    return FromBytes<wchar_t>(*wide);
}

std::string CodePageName(unsigned codePage)
{
    switch (codePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 20866: return "KOI8-R";
    default: break;
    }
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 437 || codePage == 850 || codePage == 852
        || codePage == 866 || codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949
        || codePage == 950)
        return "CP" + std::to_string(codePage);
    return {};
}

std::optional<std::string> ConvertEncoding(const std::string& text, const std::string& from, const std::string& to)
{
    return Iconv(text.data(), text.size(), from.c_str(), to.c_str());
}

std::optional<std::string> CodePageToUtf8(const std::string& text, unsigned codePage)
{
    std::string name = CodePageName(codePage);
    if (name.empty())
        return std::nullopt;
    return ConvertEncoding(text, name, "UTF-8");
}

std::optional<std::string> Utf8ToCodePage(const std::string& text, unsigned codePage)
{
    std::string name = CodePageName(codePage);
    if (name.empty())
        return std::nullopt;
    return ConvertEncoding(text, "UTF-8", name);
}

std::optional<std::wstring> NarrowToWide(const std::string& text)
{
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || codeset[0] == '\0')
        codeset = "UTF-8";
    auto bytes = Iconv(text.data(), text.size(), codeset, WideName());
    if (!bytes)
        return std::nullopt;
    return FromBytes<wchar_t>(*bytes);
}

} // namespace qelwin
