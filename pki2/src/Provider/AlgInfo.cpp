/*
 * Holds fixed algorithm tables and the constructors that shape their rows. Each table is a
 * function-local static, built on first call and returned by const reference, so callers may keep
 * the reference. Short rows go through delegating constructors that fill in the type and, where it
 * is 0, the maximum length. FindCngAlgorithm searches the CNG table by name, while the
 * Pkcs11MechanismRow tables pair dotted OIDs with numbers.
 */
#include "pki2/AlgInfo.h"

#include "pki2/Utils.h"

namespace QelPKI2Lib {

// Names are held as UTF-8, so a wide name is converted here.
AlgInfo::AlgInfo(const std::wstring& name, const std::string& oid, int minLength, int maxLength, int type)
    : name(Utils::WideChar2QelString(name.c_str(), "UTF-8")), oid(oid), minLength(minLength), maxLength(maxLength),
      type(type)
{
}

AlgInfo::AlgInfo(const std::string& name, const std::string& oid, int minLength, int maxLength, int type)
    : name(name), oid(oid), minLength(minLength), maxLength(maxLength), type(type)
{
}

AlgInfo::AlgInfo(const std::wstring& name, int length, int maximum) : AlgInfo(name, length, maximum, std::string()) {}

// A maximum of 0 means a fixed size: {L"SHA256", 256, 0} becomes 256 to 256, while {L"AES", 128,
// 256} keeps 128 to 256. The type is set to AlgTypeNone.
AlgInfo::AlgInfo(const std::wstring& name, int length, int maximum, const std::string& oid)
    : AlgInfo(name, oid, length, maximum != 0 ? maximum : length, AlgTypeNone)
{
}

// This record stands apart from CngAlgorithmTable, so FindCngAlgorithm does not return it.
const AlgInfo& RsaPssAlgInfo()
{
    static const AlgInfo record(std::string("rsassaPss"), "1.2.840.113549.1.1.10", 0, 0, AlgTypeSignature);
    return record;
}

const std::vector<AlgInfo>& CngAlgorithmTable()
{
    static const std::vector<AlgInfo> table = {
        {L"SHA256", 256, 0},        {L"SHA384", 384, 0},         {L"SHA512", 512, 0},
        {L"SHA1", 160, 0},          {L"HMAC-SHA256", 256, 0},    {L"HMAC-SHA384", 384, 0},
        {L"HMAC-SHA512", 512, 0},   {L"HMAC-SHA1", 160, 0},      {L"MD2", 128, 0},
        {L"MD4", 128, 0},           {L"MD5", 128, 0},            {L"HMAC-MD2", 128, 0},
        {L"HMAC-MD4", 128, 0},      {L"HMAC-MD5", 128, 0},       {L"AES", 128, 256},
        {L"AES-CMAC", 128, 256},    {L"AES-GMAC", 128, 256},     {L"RSA", 512, 16384},
        {L"ECDSA", 256, 521},       {L"ECDSA_P256", 256, 256},   {L"ECDSA_P384", 384, 384},
        {L"ECDSA_P521", 521, 521},  {L"ECDH", 256, 521},         {L"ECDH_P256", 256, 0},
        {L"ECDH_P384", 384, 0},     {L"ECDH_P521", 521, 0},      {L"DSA", 512, 3072},
    };
    return table;
}

const std::vector<AlgInfo>& Pkcs11CurveTable()
{
    static const std::vector<AlgInfo> table = {
        {L"", 256, 256, "1.2.840.10045.3.1.7"},
        {L"", 384, 384, "1.3.132.0.34"},
        {L"", 521, 521, "1.3.132.0.35"},
    };
    return table;
}

const std::vector<Pkcs11MechanismRow>& Pkcs11HashTable()
{
    static const std::vector<Pkcs11MechanismRow> table = {
        {"1.3.14.3.2.26", 0x220},          {"2.16.840.1.101.3.4.2.1", 0x250}, {"2.16.840.1.101.3.4.2.2", 0x260},
        {"2.16.840.1.101.3.4.2.3", 0x270}, {"2.16.840.1.101.3.4.2.4", 0x255},
    };
    return table;
}

const std::vector<Pkcs11MechanismRow>& Pkcs11KeyTable()
{
    // The OID 1.2.840.113549.1.1.1 is also in Pkcs11SignatureTable, there with 0x1 instead of 0x0,
    // so the two tables cannot be merged into one lookup by OID.
    static const std::vector<Pkcs11MechanismRow> table = {
        {"1.2.840.113549.1.1.1", 0x0},
        {"1.3.14.3.2.12", 0x10},
        {"1.2.840.10045.2.1", 0x1040},
    };
    return table;
}

// Only RSA and ECDSA sign here: no DSA row (its OID would name DSA with
// SHA-224 while the mechanism is DSA with SHA-1).
const std::vector<Pkcs11MechanismRow>& Pkcs11SignatureTable()
{
    static const std::vector<Pkcs11MechanismRow> table = {
        {"1.2.840.113549.1.1.1", 0x1},   {"1.2.840.113549.1.1.5", 0x6},  {"1.2.840.113549.1.1.11", 0x40},
        {"1.2.840.113549.1.1.12", 0x41}, {"1.2.840.113549.1.1.13", 0x42}, {"1.2.840.10045.4.1", 0x1042},
    };
    return table;
}

// The match is exact and case-sensitive: "SHA256" is found, "sha256" is not. On success the row is
// copied into out; on failure out keeps its old content.
bool FindCngAlgorithm(const std::string& name, AlgInfo& out)
{
    for (const AlgInfo& record : CngAlgorithmTable()) {
        if (record.name == name) {
            out = record;
            return true;
        }
    }
    return false;
}

namespace StoreNames {
const wchar_t* const My = L"MY";
const wchar_t* const CA = L"CA";
const wchar_t* const Root = L"Root";
const wchar_t* const AddressBook = L"AddressBook";
const wchar_t* const Request = L"REQUEST";
} // namespace StoreNames

} // namespace QelPKI2Lib
