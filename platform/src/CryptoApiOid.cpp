/*
 * Answers lookups between object identifiers, display names and algorithm numbers from fixed
 * tables. A general table serves searches by OID, by name and by algorithm number; a second,
 * smaller one serves searches by CNG algorithm name. Each is turned once into CRYPT_OID_INFO
 * entries, and callers get pointers to those entries, which last as long as the process runs
 * normally and are not theirs to free. Searches return the first match, so the order of the rows
 * decides where several share an algorithm number. A failed search gives null or 0 and sets no
 * last error.
 */
#include "platform/CryptoApiOid.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qelwin {

namespace {

// One entry of the general table, in a form that is easy to write down; Infos turns it into the
// structure callers see.
struct Row {
    const char* oid;
    const char16_t* name;
    DWORD group;
    // 0 means the entry has no algorithm number, as for name attributes and key usages; searches
    // by number pass over it.
    ALG_ID algorithm;
    // Owns the words that ExtraInfo of the finished entry points to, so it must outlive that
    // entry.
    std::vector<DWORD> extra;
};

// Hash rows come before signature rows on purpose: both carry the hash's number, so a search for
// CALG_SHA1 in no particular group finds "sha1" and not "sha1RSA". Keep that order when adding
// rows. The OIDs here are all different, and so are the names even without regard to case, so
// searches by those do not depend on order.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Hashes.
        {"1.3.14.3.2.26", u"sha1", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA1, {}},
        {"1.2.840.113549.2.5", u"md5", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_MD5, {}},
        {"1.2.840.113549.2.4", u"md4", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_MD4, {}},
        {"1.2.840.113549.2.2", u"md2", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_MD2, {}},
        {"2.16.840.1.101.3.4.2.1", u"sha256", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_256, {}},
        {"2.16.840.1.101.3.4.2.2", u"sha384", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_384, {}},
        {"2.16.840.1.101.3.4.2.3", u"sha512", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_512, {}},
        // Content encryption.
        {"1.2.840.113549.3.2", u"rc2", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_RC2, {}},
        {"1.2.840.113549.3.4", u"rc4", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_RC4, {}},
        {"1.3.14.3.2.7", u"des", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_DES, {}},
        {"1.2.840.113549.3.7", u"3des", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_3DES, {}},
        {"2.16.840.1.101.3.4.1.2", u"aes128", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_AES_128, {}},
        {"2.16.840.1.101.3.4.1.22", u"aes192", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_AES_192, {}},
        {"2.16.840.1.101.3.4.1.42", u"aes256", CRYPT_ENCRYPT_ALG_OID_GROUP_ID, CALG_AES_256, {}},
        // Public keys.
        {"1.2.840.113549.1.1.1", u"RSA", CRYPT_PUBKEY_ALG_OID_GROUP_ID, CALG_RSA_KEYX, {}},
        {"1.2.840.10045.2.1", u"ECC", CRYPT_PUBKEY_ALG_OID_GROUP_ID, CALG_OID_INFO_PARAMETERS, {}},
        // Signatures: the hash's number, the extra words the public-key
        // algorithm, flags and the provider type.
        {"1.2.840.113549.1.1.5", u"sha1RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA1, {CALG_RSA_SIGN, 0, PROV_RSA_FULL}},
        {"1.2.840.113549.1.1.4", u"md5RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_MD5, {CALG_RSA_SIGN, 0, PROV_RSA_FULL}},
        {"1.2.840.113549.1.1.3", u"md4RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_MD4, {CALG_RSA_SIGN, 0, PROV_RSA_FULL}},
        {"1.2.840.113549.1.1.2", u"md2RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_MD2, {CALG_RSA_SIGN, 0, PROV_RSA_FULL}},
        {"1.2.840.113549.1.1.11", u"sha256RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_256,
         {CALG_RSA_SIGN, 0, PROV_RSA_AES}},
        {"1.2.840.113549.1.1.12", u"sha384RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_384,
         {CALG_RSA_SIGN, 0, PROV_RSA_AES}},
        {"1.2.840.113549.1.1.13", u"sha512RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_512,
         {CALG_RSA_SIGN, 0, PROV_RSA_AES}},
        {"1.2.840.113549.1.1.10", u"RSASSA-PSS", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_OID_INFO_PARAMETERS, {}},
        {"1.2.840.10045.4.1", u"sha1ECDSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_OID_INFO_CNG_ONLY, {}},
        {"1.2.840.10045.4.3.2", u"sha256ECDSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_OID_INFO_CNG_ONLY, {}},
        {"1.2.840.10045.4.3.3", u"sha384ECDSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_OID_INFO_CNG_ONLY, {}},
        {"1.2.840.10045.4.3.4", u"sha512ECDSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_OID_INFO_CNG_ONLY, {}},
        // Name attributes, by the keys of the X.500 name text.
        {"2.5.4.3", u"CN", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.7", u"L", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.10", u"O", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.11", u"OU", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"1.2.840.113549.1.9.1", u"E", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.6", u"C", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.8", u"S", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.9", u"STREET", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.12", u"T", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.42", u"G", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.43", u"I", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.4", u"SN", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"0.9.2342.19200300.100.1.25", u"DC", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.5", u"SERIALNUMBER", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.13", u"Description", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.17", u"PostalCode", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.18", u"POBox", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.20", u"Phone", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"2.5.4.46", u"dnQualifier", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        {"0.9.2342.19200300.100.1.1", u"UID", CRYPT_RDN_ATTR_OID_GROUP_ID, 0, {}},
        // Extended key usages.
        {"1.3.6.1.5.5.7.3.1", u"Server Authentication", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.5.5.7.3.2", u"Client Authentication", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.5.5.7.3.3", u"Code Signing", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.5.5.7.3.4", u"Secure Email", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.5.5.7.3.8", u"Time Stamping", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.5.5.7.3.9", u"OCSP Signing", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
        {"1.3.6.1.4.1.311.20.2.2", u"Smart Card Logon", CRYPT_ENHKEY_USAGE_OID_GROUP_ID, 0, {}},
    };
    return rows;
}

// The CRYPT_OID_INFO of each row, made once.
const std::vector<CRYPT_OID_INFO>& Infos() {
    // Calling Rows() inside this initializer completes that table first, so it is also destroyed
    // after this one and the pointers held here do not dangle at exit.
    static const std::vector<CRYPT_OID_INFO> infos = [] {
        std::vector<CRYPT_OID_INFO> out;
        for (const Row& row : Rows()) {
            CRYPT_OID_INFO info{};
            info.cbSize = sizeof info;
            info.pszOID = row.oid;
            info.pwszName = row.name;
            info.dwGroupId = row.group;
            info.Algid = row.algorithm;
            // The size is in bytes, not words: the three words of sha1RSA give 12, an empty list
            // gives 0 with a null pointer.
            info.ExtraInfo.cbData = static_cast<DWORD>(row.extra.size() * sizeof(DWORD));
            // The structure's field is not const, hence the cast; the words are shared by everyone
            // who gets the entry and must be treated as read-only.
            info.ExtraInfo.pbData =
                row.extra.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<DWORD*>(row.extra.data()));
            out.push_back(info);
        }
        return out;
    }();
    return infos;
}

// The algorithms CNG names: hashes, RSA keys and the named curves.
const std::vector<CRYPT_OID_INFO>& CngInfos() {
    // A table of its own because the names differ from the general one (ECDSA_P256 has no row
    // there) and the same OID occurs twice, once for ECDSA and once for ECDH. That is harmless as
    // it is searched by name only. Algid and ExtraInfo stay zero in these entries.
    static const std::vector<CRYPT_OID_INFO> infos = [] {
        // This array is gone once the table is made; the entries keep only its string pointers,
        // which refer to literals.
        const struct {
            const char* oid;
            const char16_t* name;
            DWORD group;
        } rows[] = {
            {"1.3.14.3.2.26", u"SHA1", CRYPT_HASH_ALG_OID_GROUP_ID},
            {"2.16.840.1.101.3.4.2.1", u"SHA256", CRYPT_HASH_ALG_OID_GROUP_ID},
            {"2.16.840.1.101.3.4.2.2", u"SHA384", CRYPT_HASH_ALG_OID_GROUP_ID},
            {"2.16.840.1.101.3.4.2.3", u"SHA512", CRYPT_HASH_ALG_OID_GROUP_ID},
            {"1.2.840.113549.1.1.1", u"RSA", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.2.840.10045.3.1.7", u"ECDSA_P256", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.3.132.0.34", u"ECDSA_P384", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.3.132.0.35", u"ECDSA_P521", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.2.840.10045.3.1.7", u"ECDH_P256", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.3.132.0.34", u"ECDH_P384", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
            {"1.3.132.0.35", u"ECDH_P521", CRYPT_PUBKEY_ALG_OID_GROUP_ID},
        };
        std::vector<CRYPT_OID_INFO> out;
        for (const auto& row : rows) {
            CRYPT_OID_INFO info{};
            info.cbSize = sizeof info;
            info.pszOID = row.oid;
            info.pwszName = row.name;
            info.dwGroupId = row.group;
            out.push_back(info);
        }
        return out;
    }();
    return infos;
}

// Folds only the letters A to Z, so the result does not depend on the locale; other characters
// must be identical.
bool SameNameNoCase(const char16_t* a, const char16_t* b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // The loop stops at the first terminator, so the names are equal only if both end here: "sha1"
    // against "sha1RSA" leaves a zero against 'R' and fails.
    return *a == *b;
}

} // namespace

// The key type decides what `key` points to: a char string for an OID, a char16_t string for a
// name or CNG name, an ALG_ID for a number. A mismatch cannot be noticed here. Group 0 searches
// all groups.
const CRYPT_OID_INFO* CryptFindOIDInfo(DWORD keyType, const void* key, DWORD groupId) {
    if (key == nullptr)
        return nullptr;
    if (keyType == CRYPT_OID_INFO_CNG_ALGID_KEY) {
        // CNG names are compared exactly, case included: "SHA256" is found, "sha256" is not,
        // unlike the name search below.
        for (const CRYPT_OID_INFO& info : CngInfos())
            if ((groupId == 0 || info.dwGroupId == groupId) &&
                std::u16string_view(info.pwszName) == static_cast<const char16_t*>(key))
                return &info;
        return nullptr;
    }
    for (const CRYPT_OID_INFO& info : Infos()) {
        if (groupId != 0 && info.dwGroupId != groupId)
            continue;
        switch (keyType) {
        case CRYPT_OID_INFO_OID_KEY:
            if (std::strcmp(info.pszOID, static_cast<const char*>(key)) == 0)
                return &info;
            break;
        case CRYPT_OID_INFO_NAME_KEY:
            if (SameNameNoCase(info.pwszName, static_cast<const char16_t*>(key)))
                return &info;
            break;
        case CRYPT_OID_INFO_ALGID_KEY:
            // Without the test for 0, asking for algorithm 0 would return the first name
            // attribute, CN.
            if (info.Algid != 0 && info.Algid == *static_cast<const ALG_ID*>(key))
                return &info;
            break;
        // The key type does not change from row to row, so an unknown one ends the search at once.
        default: return nullptr;
        }
    }
    return nullptr;
}

// Goes through the groups in a fixed order, hashes before signatures, so a hash number gives the
// OID of the hash itself: CALG_SHA1 gives 1.3.14.3.2.26 and not that of sha1RSA. Name attributes
// and key usages are left out as they have no number.
LPCSTR CertAlgIdToOID(ALG_ID algorithm) {
    for (DWORD group : {CRYPT_HASH_ALG_OID_GROUP_ID, CRYPT_SIGN_ALG_OID_GROUP_ID, CRYPT_ENCRYPT_ALG_OID_GROUP_ID,
                        CRYPT_PUBKEY_ALG_OID_GROUP_ID})
        if (const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_ALGID_KEY, &algorithm, group))
            return info->pszOID;
    return nullptr;
}

// Not a strict inverse of CertAlgIdToOID: a signature OID gives the number of its hash, so
// 1.2.840.113549.1.1.11 (sha256RSA) gives CALG_SHA_256, which maps back to the OID of sha256. A
// null, unknown or numberless OID gives 0.
ALG_ID CertOIDToAlgId(LPCSTR oid) {
    if (oid == nullptr)
        return 0;
    for (const CRYPT_OID_INFO& info : Infos())
        if (info.Algid != 0 && std::strcmp(info.pszOID, oid) == 0)
            return info.Algid;
    return 0;
}

} // namespace qelwin
