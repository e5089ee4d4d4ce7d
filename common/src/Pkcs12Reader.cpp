#include "common/Pkcs12Reader.h"

#include "common/KeyDerivationWork.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace qelstd {

namespace {

using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), void (*)(STACK_OF(PKCS12_SAFEBAG)*)>;
void FreeBags(STACK_OF(PKCS12_SAFEBAG)* bags) { sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free); }
void FreeSafes(STACK_OF(PKCS7)* safes) { sk_PKCS7_pop_free(safes, PKCS7_free); }

long long ShroudedKeyWork(const PKCS12_SAFEBAG* bag)
{
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
    return PbeAlgorithmWork(algorithm);
}

// The work of the shrouded keys among the bags, nested ones too.
bool AddKeyWork(const STACK_OF(PKCS12_SAFEBAG)* bags, DerivationWork& work)
{
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        const int nid = PKCS12_SAFEBAG_get_nid(bag);
        if (nid == NID_pkcs8ShroudedKeyBag && !work.Add(ShroudedKeyWork(bag)))
            return false;
        if (nid == NID_safeContentsBag && !AddKeyWork(PKCS12_SAFEBAG_get0_safes(bag), work))
            return false;
    }
    return true;
}

long long MacWork(const PKCS12* p12)
{
    if (!PKCS12_mac_present(p12))
        return 0;
    const X509_ALGOR* digest = nullptr;
    const ASN1_INTEGER* iterations = nullptr;
    PKCS12_get0_mac(nullptr, &digest, nullptr, &iterations, p12);
    return Pkcs12MacWork(digest, iterations);
}

// What PKCS12_parse keeps of a bag: the first key, every X.509 certificate
// with its local key identifier and friendly name.
bool ReadBags(const STACK_OF(PKCS12_SAFEBAG)* bags, const char* password, Pkcs12Contents& contents,
              STACK_OF(X509)* certificates)
{
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_keyBag:
            if (contents.key)
                break;
            contents.key = EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag));
            if (!contents.key)
                return false;
            break;
        case NID_pkcs8ShroudedKeyBag: {
            if (contents.key)
                break;
            contents.workSpent += ShroudedKeyWork(bag);
            PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, password, -1);
            contents.key = info ? EVP_PKCS82PKEY(info) : nullptr;
            PKCS8_PRIV_KEY_INFO_free(info);
            if (!contents.key)
                return false;
            break;
        }
        case NID_certBag: {
            if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate)
                break;
            X509* certificate = PKCS12_SAFEBAG_get1_cert(bag);
            if (!certificate)
                return false;
            const ASN1_TYPE* keyId = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
            const ASN1_TYPE* name = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName);
            bool kept = !keyId || keyId->type != V_ASN1_OCTET_STRING ||
                        X509_keyid_set1(certificate, keyId->value.octet_string->data,
                                        keyId->value.octet_string->length) == 1;
            if (kept && name && name->type == V_ASN1_BMPSTRING) {
                unsigned char* utf8 = nullptr;
                const int length = ASN1_STRING_to_UTF8(&utf8, name->value.bmpstring);
                kept = length < 0 || X509_alias_set1(certificate, utf8, length) == 1;
                OPENSSL_free(utf8);
            }
            if (!kept || !sk_X509_push(certificates, certificate)) {
                X509_free(certificate);
                return false;
            }
            break;
        }
        case NID_safeContentsBag:
            if (!ReadBags(PKCS12_SAFEBAG_get0_safes(bag), password, contents, certificates))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// The MAC with the password, an empty or null one tried both ways; the
// password the parts are then decrypted with, through `used`.
bool MacVerifies(const PKCS12* p12, const char* password, const char*& used, Pkcs12Contents& contents)
{
    PKCS12* file = const_cast<PKCS12*>(p12);
    const long long mac = MacWork(p12);
    used = password;
    if (password && *password) {
        contents.workSpent += mac;
        return PKCS12_verify_mac(file, password, -1) == 1;
    }
    used = nullptr;
    if (!PKCS12_mac_present(p12))
        return true;
    contents.workSpent += mac;
    if (PKCS12_verify_mac(file, nullptr, 0) == 1)
        return true;
    used = "";
    contents.workSpent += mac;
    return PKCS12_verify_mac(file, "", 0) == 1;
}

Pkcs12ReadResult Read(const PKCS12* p12, const char* password, Pkcs12Contents& contents)
{
    // What the file asks for before anything is decrypted: the MAC (twice
    // for an empty password), each encrypted part, the keys in plain parts.
    DerivationWork work;
    const long long mac = MacWork(p12);
    if (!work.Add(mac) || ((!password || !*password) && !work.Add(mac)))
        return Pkcs12ReadResult::TooCostly;
    std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> safes(
        PKCS12_unpack_authsafes(const_cast<PKCS12*>(p12)), FreeSafes);
    if (!safes)
        return Pkcs12ReadResult::NotParsed;
    std::vector<Bags> parts;
    std::vector<int> encrypted;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        const int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_data) {
            parts.emplace_back(PKCS12_unpack_p7data(safe), FreeBags);
            if (!parts.back())
                return Pkcs12ReadResult::NotParsed;
            if (!AddKeyWork(parts.back().get(), work))
                return Pkcs12ReadResult::TooCostly;
        } else if (type == NID_pkcs7_encrypted) {
            if (!safe->d.encrypted || !safe->d.encrypted->enc_data)
                return Pkcs12ReadResult::NotParsed;
            if (!work.Add(PbeAlgorithmWork(safe->d.encrypted->enc_data->algorithm)))
                return Pkcs12ReadResult::TooCostly;
            encrypted.push_back(i);
        }
    }
    const char* used = nullptr;
    if (!MacVerifies(p12, password, used, contents))
        return Pkcs12ReadResult::WrongPassword;
    // Each encrypted part once; the keys within count before any of them
    // is derived.
    for (int index : encrypted) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), index);
        contents.workSpent += PbeAlgorithmWork(safe->d.encrypted->enc_data->algorithm);
        parts.emplace_back(PKCS12_unpack_p7encdata(safe, used, -1), FreeBags);
        if (!parts.back())
            return Pkcs12ReadResult::NotParsed;
        if (!AddKeyWork(parts.back().get(), work))
            return Pkcs12ReadResult::TooCostly;
    }
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> certificates(
        sk_X509_new_null(), [](STACK_OF(X509)* list) { sk_X509_pop_free(list, X509_free); });
    if (!certificates)
        return Pkcs12ReadResult::NotParsed;
    for (const Bags& bags : parts)
        if (!ReadBags(bags.get(), used, contents, certificates.get()))
            return Pkcs12ReadResult::NotParsed;
    while (X509* certificate = sk_X509_shift(certificates.get())) {
        if (contents.key && !contents.certificate) {
            ERR_set_mark();
            const bool matches = X509_check_private_key(certificate, contents.key) == 1;
            ERR_pop_to_mark();
            if (matches) {
                contents.certificate = certificate;
                continue;
            }
        }
        if (!contents.others)
            contents.others = sk_X509_new_null();
        if (!contents.others || !sk_X509_push(contents.others, certificate)) {
            X509_free(certificate);
            return Pkcs12ReadResult::NotParsed;
        }
    }
    return Pkcs12ReadResult::Read;
}

} // namespace

Pkcs12Contents::~Pkcs12Contents()
{
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(others, X509_free);
}

Pkcs12ReadResult ReadPkcs12(const PKCS12* p12, const char* password, Pkcs12Contents& contents)
{
    ERR_clear_error();
    const Pkcs12ReadResult result = p12 ? Read(p12, password, contents) : Pkcs12ReadResult::NotParsed;
    if (result != Pkcs12ReadResult::Read) {
        EVP_PKEY_free(contents.key);
        contents.key = nullptr;
        X509_free(contents.certificate);
        contents.certificate = nullptr;
        sk_X509_pop_free(contents.others, X509_free);
        contents.others = nullptr;
    }
    ERR_clear_error();
    return result;
}

} // namespace qelstd
