// Algorithm records and the constant tables they are built from.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelPKI2Lib {

enum AlgTypes { AlgTypeNone = -1, AlgTypeHash = 0, AlgTypeSignature = 1, AlgTypeKey = 2 };

class QELPKI2_EXPORT AlgInfo {
public:
    AlgInfo(const std::wstring& name, const std::string& oid, int minLength, int maxLength, int type);
    AlgInfo(const std::string& name, const std::string& oid, int minLength, int maxLength, int type);
    // A table row: a maximum of 0 means the length itself; type -1.
    AlgInfo(const std::wstring& name, int length, int maximum);
    AlgInfo(const std::wstring& name, int length, int maximum, const std::string& oid);

    qelstd::QelBasicString<char> name; // UTF-8
    qelstd::QelBasicString<char> oid;
    int minLength;
    int maxLength;
    int type;
};

// One row of a PKCS#11 mechanism table.
struct Pkcs11MechanismRow {
    const char* oid;
    unsigned long mechanism;
};

QELPKI2_EXPORT const AlgInfo& RsaPssAlgInfo();
QELPKI2_EXPORT const std::vector<AlgInfo>& CngAlgorithmTable();
QELPKI2_EXPORT const std::vector<AlgInfo>& Pkcs11CurveTable();
QELPKI2_EXPORT const std::vector<Pkcs11MechanismRow>& Pkcs11HashTable();
QELPKI2_EXPORT const std::vector<Pkcs11MechanismRow>& Pkcs11KeyTable();
QELPKI2_EXPORT const std::vector<Pkcs11MechanismRow>& Pkcs11SignatureTable();
// The record of that CNG algorithm name; false when the table lacks it.
QELPKI2_EXPORT bool FindCngAlgorithm(const std::string& name, AlgInfo& out);

// The Windows certificate store names the library opens.
namespace StoreNames {
QELPKI2_EXPORT extern const wchar_t* const My;
QELPKI2_EXPORT extern const wchar_t* const CA;
QELPKI2_EXPORT extern const wchar_t* const Root;
QELPKI2_EXPORT extern const wchar_t* const AddressBook;
QELPKI2_EXPORT extern const wchar_t* const Request;
} // namespace StoreNames

} // namespace QelPKI2Lib
