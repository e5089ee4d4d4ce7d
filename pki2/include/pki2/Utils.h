// Static helpers of the PKI library: text conversions, system error texts,
// digests, names of readers and containers, the library's folders and the
// default log switch.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <platform/CryptoApiTypes.h>

#include <openssl/bn.h>

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class QELPKI2_EXPORT Utils {
public:
    // Separator of Base64 lines of 76 characters: none, CR LF, LF (any
    // other value than 0 and 1).
    enum lineBreakType : int { NoBreaks = 0, CrLf = 1, Lf = 2 };

    Utils() = default;
    Utils(const Utils&) {}
    Utils& operator=(const Utils&) { return *this; }
    virtual ~Utils();

    // The system text of a Windows code in US English without line breaks;
    // empty for 0 or a code without text.
    static std::string GetLastErrorAsString(uint32_t code);
    static std::wstring GetLastErrorAsStringW(uint32_t code);

    // Narrow text in the named encoding (iconv names, "char" the system's
    // own) to wide; a length of 0 means up to the first zero byte. Unknown
    // encodings and invalid bytes give an empty result.
    static std::wstring MultiByte2WideChar(const char* bytes, size_t length, const std::string& codePage);
    static std::wstring MultiByte2WideChar(const std::string& text, const std::string& codePage);
    static qelstd::QelBasicString<wchar_t> MultiByte2QelStringW(const qelstd::QelBasicString<char>& text,
                                                                const std::string& codePage);
    static std::string WideChar2String(const wchar_t* text, const std::string& codePage);
    static qelstd::QelBasicString<char> WideChar2QelString(const wchar_t* text, const std::string& codePage);
    // A literal code page would otherwise take the `ascii` flag below.
    static qelstd::QelBasicString<char> WideChar2QelString(const wchar_t* text, const char* codePage)
    {
        return WideChar2QelString(text, std::string(codePage));
    }

    static qelstd::QelBasicString<wchar_t> MultiByte2QelStringW(const char* bytes, size_t length,
                                                                const std::string& codePage);
    // Into "ASCII" with the flag, into "char" without.
    static qelstd::QelBasicString<char> WideChar2QelString(const wchar_t* text, bool ascii);

    // Wide text into the global code page.
    static std::string EncodeToCodePage(const wchar_t* text);
    static std::string EncodeToCodePage(const qelstd::QelBasicString<wchar_t>& text);
    static std::string EncodeToCodePage(const std::wstring& text);
    // UTF-8 into the code page (empty: the global one); empty for invalid
    // UTF-8 or an encoding iconv does not know.
    static std::string EncodeToCodePage(const char* utf8, const std::string& codePage = std::string());

    // The start of a caller's text as error texts quote it: at most `limit`
    // bytes (cut before a UTF-8 sequence), "..." when more followed.
    static std::string Excerpt(const std::string& text, size_t limit = kExcerptLength);
    static std::string Excerpt(const char* text, size_t length, size_t limit = kExcerptLength);
    static constexpr size_t kExcerptLength = 64;

    // Appends the Base64 text and returns its length; 102 for null or empty
    // data, 105 when the encoder fails.
    static unsigned Base64Encode(const qelstd::QelArray<unsigned char>& data, qelstd::QelBasicString<char>& out,
                                 lineBreakType lineBreaks);
    static unsigned Base64Encode(const unsigned char* data, size_t length, qelstd::QelBasicString<char>& out,
                                 lineBreakType lineBreaks);
    // Appends the decoded bytes and returns their count: characters outside
    // the alphabet are skipped, the first "=" ends the text; 102 for a null
    // text, 106 for a last group cut short without padding.
    static unsigned Base64Decode(const char* text, qelstd::QelArray<unsigned char>& out);
    static unsigned Base64Decode(const qelstd::QelBasicString<char>& text, qelstd::QelArray<unsigned char>& out);
    // Replaces out with the decoded bytes; returns the length up to the first
    // zero byte.
    static unsigned Base64Decode(const qelstd::QelBasicString<char>& text, qelstd::QelBasicString<char>& out);

    // Two characters at a time from the start, each read by htoi.
    static int HexStr2Bin(std::string text, qelstd::QelArray<unsigned char>& out);
    static int HexStr2Bin(std::string text, std::vector<unsigned char>& out);
    // Read backwards; "x" ends the reading, other characters are not checked.
    static unsigned htoi(const char* text);
    // Lower-case hexadecimal; the separator before every byte whose index is
    // a positive multiple of the group size.
    static std::string Bin2HexStr(const unsigned char* bytes, size_t length, size_t group, const char* separator);

    // Removes the first occurrence of the piece (of each piece in turn).
    static void CutFromText(qelstd::QelBasicString<char>& text, const qelstd::QelBasicString<char>& piece);
    static void CutFromText(qelstd::QelBasicString<char>& text,
                            const qelstd::QelVector<qelstd::QelBasicString<char>>& pieces);
    // Without leading and trailing U+0020; a text of spaces only stays.
    static std::wstring Trim(const std::wstring& text);

    // The last "dd/mm/yyyy hh:mm:ss" of the name as a local time, -1 when none.
    static int64_t GetDateFromContainerName(const qelstd::QelBasicString<wchar_t>& name);
    // "short", "long" (day and month names in the language), "date", "date2",
    // else fourteen digits.
    static std::string GetDateTimeStr(int64_t time, bool local, const std::string& format,
                                      const std::string& language);
    // Whole days from a to b, rounded down.
    static int DiffTime(int64_t a, int64_t b);
    static void AddDays2Filetime(const qelwin::FILETIME& in, qelwin::FILETIME& out, unsigned days);

    static void ParseVersionStr(qelstd::QelArray<int32_t>& out, const std::string& version);
    static bool IsLessThanVersion(const std::string& a, const std::string& b);

    // Appends the file's bytes; false when it cannot be read (out unchanged).
    static bool LoadBinaryFile(const std::wstring& path, qelstd::QelArray<unsigned char>& out);
    // Appends the text up to its first zero byte, CR LF read as LF.
    static bool LoadTextFile(const std::wstring& path, qelstd::QelBasicString<char>& out);

    // Digest of the data with the crypto library's hash type (1 SHA-1 ...).
    static qelstd::QelArray<unsigned char> GetHash(const qelstd::QelArray<unsigned char>& data, int hashType);

    // Position of the first case-insensitive occurrence, -1 when none.
    static int FindSubstr(const qelstd::QelBasicString<char>& text, const qelstd::QelBasicString<char>& pattern,
                          const std::locale& locale);
    static int FindSubstr(const qelstd::QelBasicString<wchar_t>& text,
                          const qelstd::QelBasicString<wchar_t>& pattern, const std::locale& locale);

    // Index of the first element with the same bytes, -1 when none.
    static int GetIndexOf(const qelstd::QelVector<qelstd::QelArray<unsigned char>>& list,
                          const qelstd::QelArray<unsigned char>& item);

    static qelstd::QelBasicString<wchar_t> MakeFullReaderName(const qelstd::QelBasicString<wchar_t>& reader);
    static qelstd::QelBasicString<wchar_t> MakeFullContainerName(const qelstd::QelBasicString<wchar_t>& reader,
                                                                 const qelstd::QelBasicString<wchar_t>& container);
    static void SplitFullContainerName(const qelstd::QelBasicString<wchar_t>& full,
                                       qelstd::QelBasicString<wchar_t>& reader,
                                       qelstd::QelBasicString<wchar_t>& container);

    // The library's folder with a trailing "/"; empty when unknown.
    static std::string GetDllPath();
    // $TMPDIR (or "/tmp") with a trailing "/".
    static std::string GetUserTempPath();
    // Reads log.ini beside the library; true when the default log is on.
    static bool IsDefaultLoggerOn(int& level);
    // The same over a given folder (ending with "/").
    static bool IsDefaultLoggerOnIn(const std::string& folder, int& level);
};

// Magnitude of a big number, big-endian; 101 "BN_bn2bin failed!" when no
// byte is written (zero included).
QELPKI2_EXPORT qelstd::QelArray<unsigned char> BigNumToByteArray(const BIGNUM* number);

// The OpenSSL curve of a CNG elliptic-curve key-blob magic; 0 for another.
QELPKI2_EXPORT int EccBlobMagicToCurveNid(uint32_t magic);

} // namespace QelPKI2Lib
