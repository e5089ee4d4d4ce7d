#include "platform/TextConv.h"

#include <cerrno>
#include <gconv.h>
#include <iconv.h>
#include <langinfo.h>
#include <algorithm>
#include <cstring>
#include <vector>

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

// Appends to `out` without leaving a copy of what it held in memory given
// back: a growing string is moved to a larger buffer by hand and the old one
// wiped.
void AppendWiping(std::string& out, const char* data, size_t size)
{
    if (out.size() + size > out.capacity()) {
        std::string larger;
        larger.reserve(std::max(out.capacity() * 2, out.size() + size));
        larger.assign(out);
        SecureWipe(out);
        out.swap(larger);
    }
    out.append(data, size);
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

// Any text may be a secret (a PIN on its way to a card), so every buffer the
// conversion fills is wiped before it is given back.
std::optional<std::string> Iconv(const char* input, size_t size, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    std::vector<char> chunk(4096);
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    bool ok = true;
    while (true) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        size_t rc = iconv(cd, inLeft ? &in : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        AppendWiping(out, chunk.data(), chunk.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // flush any shift state
                outPtr = chunk.data();
                outLeft = chunk.size();
                iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
                AppendWiping(out, chunk.data(), chunk.size() - outLeft);
                break;
            }
            continue;
        }
        if (errno == E2BIG)
            continue;
        ok = false;
        break;
    }
    CloseWiping(cd);
    SecureWipe(chunk.data(), chunk.size());
    if (!ok) {
        SecureWipe(out);
        return std::nullopt;
    }
    return out;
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
    std::wstring out;
    out.reserve(text.size()); // never moved: no copy left behind
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        auto piece = Utf8ToWide(text.substr(i, len));
        if (piece && piece->size() == 1) {
            out += *piece;
            i += len;
        } else {
            // Only the lead byte is lost: what follows it may be a character.
            out.push_back(L'\xFFFD');
            ++i;
        }
    }
    return out;
}

std::string WideToUtf8Lossy(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() * 4); // never moved: no copy left behind
    for (wchar_t ch : text) {
        auto piece = WideToUtf8(std::wstring(1, ch));
        out += piece ? *piece : std::string("?");
    }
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
