// Static helpers of the PKI library: text conversions, system error texts,
// digests, names of readers and containers, the library's folders and the
// default log switch.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <openssl/bn.h>

#include <cstdint>
#include <locale>
#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT Utils {
public:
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

    // Digest of the data with the crypto library's hash type (1 SHA-1 ...).
    static qelstd::QelArray<unsigned char> GetHash(const qelstd::QelArray<unsigned char>& data, int hashType);

    // Position of the first case-insensitive occurrence, -1 when none.
    // Without leading and trailing blanks.
    static qelstd::QelBasicString<wchar_t> Trim(const qelstd::QelBasicString<wchar_t>& text);
    static int FindSubstr(const qelstd::QelBasicString<char>& text, const qelstd::QelBasicString<char>& pattern,
                          const std::locale& locale);
    static int FindSubstr(const qelstd::QelBasicString<wchar_t>& text,
                          const qelstd::QelBasicString<wchar_t>& pattern, const std::locale& locale);

    // Index of the first element with the same bytes, -1 when none.
    static int GetIndexOf(const qelstd::QelVector<qelstd::QelArray<unsigned char>>& list,
                          const qelstd::QelArray<unsigned char>& item);

    static qelstd::QelBasicString<wchar_t> MakeFullReaderName(const qelstd::QelBasicString<wchar_t>& reader);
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

} // namespace QelPKI2Lib
