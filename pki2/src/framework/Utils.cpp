/*
 * Holds the general helpers of the library: code page conversion, system error texts, text search
 * and trimming, reader and container names, paths, logger settings and small cryptographic
 * conversions. The conversions between narrow and wide text run through one iconv loop, Convert,
 * and the overloads around it differ in how they measure the input and choose the code page.
 * Failures there come back as empty strings, so a caller cannot tell them from empty input.
 * Container names are built and taken apart around one shared reader prefix.
 */
#include "pki2/Utils.h"

#include "pki2/GlobalOpts.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/IniFile.h>
#include <crypt2/CryptHash.h>
#include <platform/LastError.h>
#include <platform/ModulePath.h>
#include <platform/TextConv.h>

#include <iconv.h>
#include <openssl/obj_mac.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace QelPKI2Lib {

namespace {

// Two names, "char" and "wchar_t", are translated for iconv. Other names pass through unchanged,
// so one that iconv does not know makes iconv_open fail and Convert return false.
std::string IconvName(const std::string& codePage)
{
    if (codePage == "char")
        return "";
    if (codePage == "wchar_t")
        return "WCHAR_T";
    return codePage;
}

// The output grows until the text fits: a wider encoding is converted whole.
bool Convert(const char* from, const std::string& fromName, size_t length, const std::string& toName,
             std::string& out)
{
    // iconv_open takes the target first and the source second, the reverse of this function's
    // parameter order.
    iconv_t cd = iconv_open(IconvName(toName).c_str(), IconvName(fromName).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The spare 16 bytes keep the buffer from being empty and give short texts room. Ten ASCII
    // bytes converted to a 4-byte wchar_t need 40: the buffer starts at 26 and doubles once, to
    // 52.
    std::string buffer(length + 16, '\0');
    char* in = const_cast<char*>(from);
    size_t inLeft = length;
    size_t used = 0;
    bool inputDone = length == 0;
    bool ok = true;
    for (;;) {
        // Computed again on each pass from the offset, because a resize may move the buffer and
        // leave an old pointer dangling.
        char* outPtr = &buffer[used];
        size_t outLeft = buffer.size() - used;
        // The input first, then the shift state back to the initial one.
        const size_t result = inputDone ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                        : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Taken over before the error check: iconv has already stored what fitted when it reports
        // E2BIG, and the next pass goes on from there with the advanced input pointer.
        used = buffer.size() - outLeft;
        if (result == static_cast<size_t>(-1)) {
            // E2BIG merely means that the output is full. Other errors, such as an invalid or
            // truncated sequence, end the whole conversion.
            if (errno != E2BIG) {
                ok = false;
                break;
            }
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (inputDone)
            break;
        // Once the input is used up, the loop runs again with a null input so that a stateful
        // encoding can write its closing sequence.
        inputDone = inLeft == 0;
    }
    iconv_close(cd);
    if (!ok)
        return false;
    buffer.resize(used);
    // The caller's string is replaced on success alone; after a failure it still holds its old
    // content.
    out = std::move(buffer);
    return true;
}

// Finds the pattern without regard to case, comparing one character at a time through the locale's
// toupper, and returns its index or -1. Searching "Card A" for "d a" gives 3. An empty pattern is
// found at 0.
template <typename Char>
int FindSubstrImpl(const std::basic_string<Char>& textIn, const std::basic_string<Char>& patternIn,
                   const std::locale& locale)
{
    // Rebuilding from c_str() ends both texts at their first zero character, so anything behind it
    // takes no part in the search.
    const std::basic_string<Char> text(textIn.c_str());
    const std::basic_string<Char> pattern(patternIn.c_str());
    if (pattern.size() > text.size())
        return -1;
    const auto& ctype = std::use_facet<std::ctype<Char>>(locale);
    for (size_t start = 0; start + pattern.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < pattern.size() && ctype.toupper(text[start + i]) == ctype.toupper(pattern[i]))
            ++i;
        if (i == pattern.size())
            return static_cast<int>(start);
    }
    return -1;
}

const wchar_t kReaderPrefix[] = L"\\\\.\\";

} // namespace

Utils::~Utils() = default;

std::string Utils::GetLastErrorAsString(uint32_t code)
{
    if (code == 0)
        return std::string();
    std::string text = qelwin::ErrorText(code);
    if (text.empty()) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"%x", code);
        Log::Warning() << "GetLastErrorAsString(): Can not get system error msg for code: 0x" << hex;
        return std::string();
    }
    // The first line break is cut out wherever it stands; further ones stay in the text.
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd != std::string::npos)
        text.erase(lineEnd, 2);
    // The text goes to wide characters and back, so one that cannot be converted yields an empty
    // result instead of broken bytes.
    auto wide = qelwin::Utf8ToWide(text);
    if (!wide)
        return std::string();
    return qelwin::WideToUtf8(*wide).value_or(std::string());
}

std::wstring Utils::GetLastErrorAsStringW(uint32_t code)
{
    const std::string text = GetLastErrorAsString(code);
    if (text.empty())
        return std::wstring();
    return qelwin::Utf8ToWide(text).value_or(std::wstring());
}

// Keeps at most limit bytes and marks a cut with "...", so the result can be three bytes longer
// than the limit.
std::string Utils::Excerpt(const char* text, size_t length, size_t limit)
{
    if (text == nullptr)
        return std::string();
    if (length <= limit)
        return std::string(text, length);
    size_t cut = limit;
    // text[cut] is the first byte left out; if it is a UTF-8 continuation byte, the cut would
    // split a character and moves back to its lead byte. For the bytes 61 C3 A9 62 and a limit of
    // 2, the cut goes from 2 to 1 and the result is "a...".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text, cut) + "...";
}

std::string Utils::Excerpt(const std::string& text, size_t limit)
{
    return Excerpt(text.data(), text.size(), limit);
}

std::wstring Utils::MultiByte2WideChar(const char* bytes, size_t length, const std::string& codePage)
{
    // The first byte is read before the length is looked at, so a non-null pointer must have at
    // least one readable byte even with length 0.
    if (bytes == nullptr || bytes[0] == '\0')
        return std::wstring();
    // Length 0 means that the input ends at its zero byte, not that it is empty.
    if (length == 0)
        length = std::strlen(bytes);
    std::string converted;
    if (!Convert(bytes, codePage, length, "wchar_t", converted))
        return std::wstring();
    // Convert returns raw bytes, so the size is divided by the width of wchar_t. The second
    // construction, from c_str(), ends the text at the first zero character.
    std::wstring wide(reinterpret_cast<const wchar_t*>(converted.data()), converted.size() / sizeof(wchar_t));
    return std::wstring(wide.c_str());
}

std::wstring Utils::MultiByte2WideChar(const std::string& text, const std::string& codePage)
{
    return text.empty() ? std::wstring() : MultiByte2WideChar(text.data(), text.size(), codePage);
}

qelstd::QelBasicString<wchar_t> Utils::MultiByte2QelStringW(const qelstd::QelBasicString<char>& text,
                                                            const std::string& codePage)
{
    const size_t length = std::strlen(text.c_str());
    return length == 0 ? qelstd::QelBasicString<wchar_t>()
                       : qelstd::QelBasicString<wchar_t>(MultiByte2WideChar(text.c_str(), length, codePage));
}

std::string Utils::WideChar2String(const wchar_t* text, const std::string& codePage)
{
    if (text == nullptr || text[0] == L'\0')
        return std::string();
    std::string out;
    // Convert counts bytes, hence the multiplication; the terminator is not converted.
    if (!Convert(reinterpret_cast<const char*>(text), "wchar_t", std::wcslen(text) * sizeof(wchar_t), codePage, out))
        return std::string();
    return out;
}

qelstd::QelBasicString<char> Utils::WideChar2QelString(const wchar_t* text, const std::string& codePage)
{
    return qelstd::QelBasicString<char>(WideChar2String(text, codePage));
}

qelstd::QelBasicString<wchar_t> Utils::MultiByte2QelStringW(const char* bytes, size_t length,
                                                            const std::string& codePage)
{
    return qelstd::QelBasicString<wchar_t>(MultiByte2WideChar(bytes, length, codePage));
}

qelstd::QelBasicString<char> Utils::WideChar2QelString(const wchar_t* text, bool ascii)
{
    // The explicit std::string matters: a plain const char* converts to bool more readily than to
    // std::string, and this overload would call itself without end.
    return WideChar2QelString(text, std::string(ascii ? "ASCII" : "char"));
}

std::string Utils::EncodeToCodePage(const wchar_t* text)
{
    return WideChar2String(text, GlobalOpts::GetInstance().m_codePage);
}

std::string Utils::EncodeToCodePage(const qelstd::QelBasicString<wchar_t>& text)
{
    return EncodeToCodePage(text.c_str());
}

std::string Utils::EncodeToCodePage(const std::wstring& text)
{
    return EncodeToCodePage(text.c_str());
}

std::string Utils::EncodeToCodePage(const char* utf8, const std::string& codePage)
{
    if (utf8 == nullptr || utf8[0] == '\0')
        return std::string();
    // An empty code page name selects the one set in the global options.
    const std::string target = codePage.empty() ? GlobalOpts::GetInstance().m_codePage : codePage;
    std::string out;
    if (!Convert(utf8, "UTF-8", std::strlen(utf8), target, out))
        return std::string();
    return out;
}

// Removes the first occurrence and leaves later ones. An empty piece is found at 0 and erases
// nothing.
void Utils::CutFromText(qelstd::QelBasicString<char>& text, const qelstd::QelBasicString<char>& piece)
{
    const std::string cut(piece.c_str());
    const size_t at = text.find(cut);
    if (at != std::string::npos)
        text.erase(at, cut.size());
}

void Utils::CutFromText(qelstd::QelBasicString<char>& text,
                        const qelstd::QelVector<qelstd::QelBasicString<char>>& pieces)
{
    // The pieces are cut in list order, each from what the previous cuts left. Cutting "X" and
    // then "ab" from "aXb" therefore leaves nothing.
    for (const auto& piece : pieces)
        CutFromText(text, piece);
}

// Strips spaces but not tabs, and returns a text of spaces alone unchanged. The overload for
// QelBasicString differs on both points.
std::wstring Utils::Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return text;
    const size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

qelstd::QelArray<unsigned char> Utils::GetHash(const qelstd::QelArray<unsigned char>& data, int hashType)
{
    QelCrypt2Lib::CryptHash hash(hashType);
    hash.Update(data.data(), data.size());
    QelCrypt2Lib::ByteArray digest;
    hash.Final(digest);
    return qelstd::QelArray<unsigned char>(digest.begin(), digest.end());
}

int Utils::FindSubstr(const qelstd::QelBasicString<char>& text, const qelstd::QelBasicString<char>& pattern,
                      const std::locale& locale)
{
    return FindSubstrImpl<char>(text, pattern, locale);
}

int Utils::FindSubstr(const qelstd::QelBasicString<wchar_t>& text, const qelstd::QelBasicString<wchar_t>& pattern,
                      const std::locale& locale)
{
    return FindSubstrImpl<wchar_t>(text, pattern, locale);
}

qelstd::QelBasicString<wchar_t> Utils::MakeFullReaderName(const qelstd::QelBasicString<wchar_t>& reader)
{
    // An empty name stays empty, and a name that contains the prefix is returned as it is, without
    // a backslash being added. "Reader A 00" becomes "\\.\Reader A 00\".
    if (reader.empty() || reader.find(kReaderPrefix) != std::wstring::npos)
        return reader;
    return qelstd::QelBasicString<wchar_t>(kReaderPrefix + reader + L"\\");
}

qelstd::QelBasicString<wchar_t> Utils::MakeFullContainerName(const qelstd::QelBasicString<wchar_t>& reader,
                                                             const qelstd::QelBasicString<wchar_t>& container)
{
    // A container name that starts with the prefix is already full, and the reader argument is
    // then ignored.
    if (container.compare(0, std::wcslen(kReaderPrefix), kReaderPrefix) == 0)
        return container;
    return qelstd::QelBasicString<wchar_t>(MakeFullReaderName(reader) + container);
}

// Compares whole byte arrays and returns the lowest matching index, so duplicates resolve to the
// first; -1 means absent.
int Utils::GetIndexOf(const qelstd::QelVector<qelstd::QelArray<unsigned char>>& list,
                      const qelstd::QelArray<unsigned char>& item)
{
    for (size_t index = 0; index < list.size(); ++index)
        if (list[index] == item)
            return static_cast<int>(index);
    return -1;
}

void Utils::SplitFullContainerName(const qelstd::QelBasicString<wchar_t>& full,
                                   qelstd::QelBasicString<wchar_t>& reader,
                                   qelstd::QelBasicString<wchar_t>& container)
{
    // Both outputs are emptied before the input is read, so neither may be the same object as the
    // full name.
    reader.clear();
    container.clear();
    const std::wstring prefix(kReaderPrefix);
    // Without the prefix the whole text counts as the container and the reader stays empty.
    if (full.compare(0, prefix.size(), prefix) != 0) {
        container = full;
        return;
    }
    const std::wstring rest = full.substr(prefix.size());
    const size_t slash = rest.find(L'\\');
    if (slash == std::wstring::npos) {
        reader = rest;
        return;
    }
    // "\\.\Reader A 00\container-7\" gives the reader "Reader A 00" and the container
    // "container-7". Trailing backslashes are dropped, while those inside the container name stay.
    reader = rest.substr(0, slash);
    std::wstring name = rest.substr(slash + 1);
    while (!name.empty() && name.back() == L'\\')
        name.pop_back();
    container = name;
}

std::string Utils::GetDllPath()
{
    // The address of this very function identifies the module that contains it, which need not be
    // the main program.
    const std::string folder = qelwin::ModuleDirectoryOf(reinterpret_cast<const void*>(&Utils::GetDllPath));
    return folder.empty() ? std::string() : folder + "/";
}

std::string Utils::GetUserTempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp/";
    // Callers can append a file name directly, since the result ends in a slash whether or not
    // TMPDIR does.
    if (path.back() != '/')
        path += '/';
    return path;
}

bool Utils::IsDefaultLoggerOn(int& level)
{
    const std::string folder = GetDllPath();
    if (folder.empty()) {
        Log::Error() << "Can not find DLL path!";
        return false;
    }
    return IsDefaultLoggerOnIn(folder, level);
}

bool Utils::IsDefaultLoggerOnIn(const std::string& folder, int& level)
{
    const std::string path = folder + "log.ini";
    Tarnel::Core::IniFile ini;
    // The result of loading is not looked at here: a file that cannot be read shows up below as an
    // empty State.
    ini.LoadFile(path);
    // Read as into buffers of 4 and 2 bytes: 3 and 1 characters.
    const std::string state = ini.GetString("DefaultLogger", "State", "").substr(0, 3);
    if (state.empty()) {
        Log::Info() << "DefaultLog ini file not found or has bad format. File: " << path;
        return false;
    }
    // The level is written once a State is present, even if that State is not "on"; before that
    // the caller's value is untouched. One digit from 0 to 5 is accepted, so "7" leaves 5 and "12"
    // gives 1.
    level = 5;
    const std::string levelText = ini.GetString("DefaultLogger", "LogLevel", "").substr(0, 1);
    if (levelText.empty())
        Log::Info() << "DefaultLog ini file not found or has bad format. File: " << path;
    else if (levelText[0] >= '0' && levelText[0] <= '5')
        level = levelText[0] - '0';
    return state.find("on") != std::string::npos;
}

qelstd::QelArray<unsigned char> BigNumToByteArray(const BIGNUM* number)
{
    // Rounds bits up to bytes: a 9-bit number takes 2. Zero has no bits, so the array is empty,
    // nothing is written and the function throws 101.
    qelstd::QelArray<unsigned char> out(static_cast<size_t>((BN_num_bits(number) + 7) / 8));
    const int written = out.empty() ? 0 : BN_bn2bin(number, out.data());
    if (written <= 0)
        QelPKI2Exception::Throw(101, L"BN_bn2bin failed!");
    out.resize(static_cast<size_t>(written));
    return out;
}

// Maps a key blob's magic number to OpenSSL's curve number. Each curve answers to two digits with
// either letter, so "ECS4" gives NID_secp384r1; an unknown magic gives 0.
int EccBlobMagicToCurveNid(uint32_t magic)
{
    // Four characters in memory order: "ECK1" and so on.
    auto tag = [](char kind, char digit) {
        // The first character goes into the lowest byte, as a little-endian machine reads it from
        // memory: "ECK1" is 0x314B4345.
        return static_cast<uint32_t>('E') | static_cast<uint32_t>('C') << 8 | static_cast<uint32_t>(kind) << 16 |
               static_cast<uint32_t>(digit) << 24;
    };
    static const struct {
        char digits[2];
        int nid;
    } kCurves[] = {{{'1', '2'}, NID_X9_62_prime256v1}, {{'3', '4'}, NID_secp384r1}, {{'5', '6'}, NID_secp521r1}};
    for (const auto& curve : kCurves)
        for (char digit : curve.digits)
            if (magic == tag('K', digit) || magic == tag('S', digit))
                return curve.nid;
    return 0;
}

} // namespace QelPKI2Lib
