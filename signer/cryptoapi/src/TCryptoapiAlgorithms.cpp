// TCryptoapi: hashing and the conversions between object identifiers,
// algorithm names and algorithm numbers.
#include <strings.h>

#include <algorithm>

#include "platform/CryptoApiOid.h"
#include "platform/TextConv.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

struct FallbackRow {
    const char* oid;
    const char* name;
    qelwin::ALG_ID algorithm;
};

// Rows CryptoAPI may lack: signature rows first, then hash rows.
const FallbackRow kSignatureRows[] = {
    {"2.16.840.1.101.3.4.2.1", "sha256NoSign", 0x800C}, {"2.16.840.1.101.3.4.2.2", "sha384NoSign", 0x800D},
    {"2.16.840.1.101.3.4.2.3", "sha512NoSign", 0x800E}, {"1.2.840.113549.1.1.11", "sha256RSA", 0x800C},
    {"1.2.840.113549.1.1.12", "sha384RSA", 0x800D},     {"1.2.840.113549.1.1.13", "sha512RSA", 0x800E},
};
const FallbackRow kHashRows[] = {
    {"2.16.840.1.101.3.4.2.1", "sha256", 0x800C},
    {"2.16.840.1.101.3.4.2.2", "sha384", 0x800D},
    {"2.16.840.1.101.3.4.2.3", "sha512", 0x800E},
};

template <class Match>
const FallbackRow* FindFallback(uint32_t group, Match match) {
    if (group == 0 || group == qelwin::CRYPT_SIGN_ALG_OID_GROUP_ID)
        for (const FallbackRow& row : kSignatureRows)
            if (match(row))
                return &row;
    if (group == 0 || group == qelwin::CRYPT_HASH_ALG_OID_GROUP_ID)
        for (const FallbackRow& row : kHashRows)
            if (match(row))
                return &row;
    return nullptr;
}

std::string NameText(const qelwin::WCHAR* name) {
    std::u16string text;
    for (; name != nullptr && *name != 0; ++name)
        text += *name;
    auto wide = qelwin::Utf16ToWide(text);
    return wide ? qelwin::WideToUtf8Lossy(*wide) : std::string();
}

} // namespace

bool TCryptoapi::HashData(const std::vector<uint8_t>& data, ALG_ID algorithm, std::vector<uint8_t>& digest) {
    return HashData(data.data(), data.size(), algorithm, digest);
}

bool TCryptoapi::HashData(const uint8_t* data, size_t length, ALG_ID algorithm, std::vector<uint8_t>& digest) {
    HCRYPTPROV provider = providerHandle_;
    HCRYPTPROV acquired = 0;
    if (!ProviderSupportsAlg(providerHandle_, algorithm)) {
        TCryptProvider found;
        if (FindProviderForAlg(algorithm, found) &&
            CryptAcquireContext(&acquired, nullptr, found.GetName().c_str(), found.GetType(),
                                qelwin::CRYPT_VERIFYCONTEXT))
            provider = acquired;
    }
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
        if (acquired != 0)
            CryptReleaseContext(acquired, 0);
        return false;
    }
    bool ok = length != 0 && data != nullptr;
    for (size_t offset = 0; ok && offset < length;) {
        const size_t piece = std::min<size_t>(length - offset, 65535);
        ok = CryptHashData(hash, data + offset, static_cast<DWORD>(piece), 0);
        offset += piece;
    }
    if (ok) {
        DWORD size = 0;
        DWORD sizeLength = sizeof size;
        ok = CryptGetHashParam(hash, qelwin::HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0);
        if (ok) {
            std::vector<uint8_t> value(size);
            ok = CryptGetHashParam(hash, qelwin::HP_HASHVAL, value.data(), &size, 0);
            if (ok) {
                value.resize(size);
                digest.swap(value);
            }
        }
    }
    CryptDestroyHash(hash);
    if (acquired != 0)
        CryptReleaseContext(acquired, 0);
    return ok;
}

std::string TCryptoapi::CheckHashOid(const std::string& oid, bool sha1Default) {
    if (qelwin::CryptFindOIDInfo(qelwin::CRYPT_OID_INFO_OID_KEY, oid.c_str(), qelwin::CRYPT_HASH_ALG_OID_GROUP_ID))
        return oid;
    return sha1Default ? "1.3.14.3.2.26" : "";
}

std::string TCryptoapi::AlgIdToOid(ALG_ID algorithm, uint32_t group) {
    if (const char* oid = qelwin::CertAlgIdToOID(algorithm))
        return oid;
    const FallbackRow* row = FindFallback(group, [algorithm](const FallbackRow& r) { return r.algorithm == algorithm; });
    return row ? row->oid : "";
}

std::string TCryptoapi::AlgIdToName(ALG_ID algorithm, uint32_t group) {
    if (const qelwin::CRYPT_OID_INFO* info = qelwin::CryptFindOIDInfo(qelwin::CRYPT_OID_INFO_ALGID_KEY, &algorithm, group))
        return NameText(info->pwszName);
    const FallbackRow* row = FindFallback(group, [algorithm](const FallbackRow& r) { return r.algorithm == algorithm; });
    return row ? row->name : "";
}

TCryptoapi::ALG_ID TCryptoapi::OidToAlgId(const std::string& oid) {
    const ALG_ID algorithm = qelwin::CertOIDToAlgId(oid.c_str());
    if (algorithm != qelwin::CALG_OID_INFO_CNG_ONLY && algorithm != qelwin::CALG_OID_INFO_PARAMETERS)
        return algorithm;
    const FallbackRow* row = FindFallback(0, [&oid](const FallbackRow& r) { return oid == r.oid; });
    return row ? row->algorithm : algorithm;
}

TCryptoapi::ALG_ID TCryptoapi::NameToAlgId(const std::string& name, uint32_t group) {
    const std::u16string wide = qelwin::WideToUtf16(qelwin::Utf8ToWideLossy(name)).value_or(std::u16string());
    if (const qelwin::CRYPT_OID_INFO* info = qelwin::CryptFindOIDInfo(qelwin::CRYPT_OID_INFO_NAME_KEY, wide.c_str(), group))
        return OidToAlgId(info->pszOID);
    const FallbackRow* row =
        FindFallback(group, [&name](const FallbackRow& r) { return strcasecmp(r.name, name.c_str()) == 0; });
    return row ? OidToAlgId(row->oid) : 0;
}
