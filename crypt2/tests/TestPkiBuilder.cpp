/*
 * Makes revocation data for tests: CRLs and OCSP answers built field by field through the OpenSSL
 * API, and the same kinds of object read from the chain folder of the test PKI. MakeCrl and
 * MakeOcspResponse fill a structure from a spec, sign it, and then apply the damage that has to
 * come after the signature. Paths go through PkiFile, so the first use may generate the PKI. Raw
 * OpenSSL objects from MakeCrl, LoadCert and LoadKey belong to the caller, while the Chain
 * functions return library objects by value.
 */
#include "TestPkiBuilder.h"

#include "TestSupport.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Crypt2Test {

X509_CRL* MakeCrl(X509* issuer, EVP_PKEY* key, const CrlSpec& spec)
{
    X509_CRL* crl = X509_CRL_new();
    // Version 1 is encoded by leaving the version field out, so the setter is skipped rather than
    // given another value.
    if (!spec.version1)
        X509_CRL_set_version(crl, X509_CRL_VERSION_2);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer));
    ASN1_TIME* t = ASN1_TIME_set(nullptr, static_cast<time_t>(spec.thisUpdate));
    X509_CRL_set1_lastUpdate(crl, t);
    ASN1_TIME_free(t);
    if (spec.nextUpdate != 0) {
        t = ASN1_TIME_set(nullptr, static_cast<time_t>(spec.nextUpdate));
        X509_CRL_set1_nextUpdate(crl, t);
        ASN1_TIME_free(t);
    }
    for (const CrlEntrySpec& e : spec.entries) {
        X509_REVOKED* revoked = X509_REVOKED_new();
        ASN1_INTEGER* serial = ASN1_INTEGER_new();
        ASN1_INTEGER_set(serial, e.serial);
        X509_REVOKED_set_serialNumber(revoked, serial);
        ASN1_INTEGER_free(serial);
        t = ASN1_TIME_set(nullptr, static_cast<time_t>(e.revoked));
        // Only the text is replaced, the time keeps its ASN.1 type; -1 lets OpenSSL measure the
        // string. Month 99 cannot be read as a date.
        if (spec.badEntryTime)
            ASN1_STRING_set(t, "99999999999999Z", -1);
        X509_REVOKED_set_revocationDate(revoked, t);
        ASN1_TIME_free(t);
        if (e.reason >= 0 && !spec.version1) {
            ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
            ASN1_ENUMERATED_set(reason, e.reason);
            X509_REVOKED_add1_ext_i2d(revoked, NID_crl_reason, reason, 0, 0);
            ASN1_ENUMERATED_free(reason);
        }
        // The CRL takes ownership of the entry, so it is not freed here, unlike the serial, date
        // and reason, whose values were copied.
        X509_CRL_add0_revoked(crl, revoked);
    }
    if (!spec.version1) {
        if (spec.authorityKeyId) {
            X509V3_CTX ctx;
            X509V3_set_ctx(&ctx, issuer, nullptr, nullptr, crl, 0);
            X509_EXTENSION* akid = X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
            // The key identifier comes from the issuer certificate. When the extension cannot be
            // built, the CRL goes without it; when it can, the CRL adds a copy, so this one is
            // freed either way.
            if (akid)
                X509_CRL_add_ext(crl, akid, -1);
            X509_EXTENSION_free(akid);
        }
        // Zero is a valid CRL number, so only negative values leave the extension out.
        if (spec.number >= 0) {
            ASN1_INTEGER* number = ASN1_INTEGER_new();
            ASN1_INTEGER_set(number, spec.number);
            X509_CRL_add1_ext_i2d(crl, NID_crl_number, number, 0, 0);
            ASN1_INTEGER_free(number);
        }
    }
    // Sorting reorders the entries by serial number and so changes the signed bytes; it has to
    // come before signing.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, key, EVP_sha256());
    if (spec.badSignature) {
        const ASN1_BIT_STRING* signature = nullptr;
        X509_CRL_get0_signature(crl, &signature, nullptr);
        unsigned char* bytes = const_cast<unsigned char*>(ASN1_STRING_get0_data(signature));
        // XOR with a nonzero value is certain to change the byte, and the length stays as it was:
        // of a 256-byte signature, byte 128 is altered.
        bytes[ASN1_STRING_length(signature) / 2] ^= 0x5A;
        // Re-read so that OpenSSL's cached encoding matches the damage.
        const std::string der = CrlDer(crl);
        X509_CRL_free(crl);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    }
    return crl;
}

std::string CrlDer(X509_CRL* crl)
{
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, hence the OPENSSL_free
    // below. A failed encoding gives an empty string, not an exception.
    const int n = i2d_X509_CRL(crl, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    return out;
}

QelCrypt2Lib::X509Certificate ChainCert(const std::string& name)
{
    return QelCrypt2Lib::X509Certificate(ReadFile(PkiFile("chain/" + name)).c_str());
}

QelCrypt2Lib::X509Crl ChainCrl(const std::string& name)
{
    const std::string der = ReadFile(PkiFile("chain/" + name));
    // DER may contain zero bytes, so the length is passed along instead of relying on a
    // terminator.
    return QelCrypt2Lib::X509Crl(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
}

QelOcsp2Lib::OcspResponse ChainOcsp(const std::string& name)
{
    const std::string der = ReadFile(PkiFile("chain/" + name));
    QelOcsp2Lib::OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return response;
}

QelOcsp2Lib::OcspResponse AlteredChainOcsp(const std::string& name)
{
    std::string der = ReadFile(PkiFile("chain/" + name));
    // The first GeneralizedTime of the response is its producedAt.
    const size_t producedAt = der.find(std::string("\x18\x0f", 2));
    // The tag 0x18 and the length 0x0f take two bytes and the time fifteen more; the check keeps
    // the write below inside the buffer when the data ends early.
    if (producedAt == std::string::npos || producedAt + 2 + 15 > der.size())
        throw std::runtime_error("no producedAt in " + name);
    char& second = der.at(producedAt + 2 + 13); // YYYYMMDDHHMMS[S]Z
    // Only the last digit changes, and 9 wraps to 0: 12:30:41 becomes 12:30:42, but 12:30:59
    // becomes 12:30:50. The result is still a digit, so the time stays well formed and no DER
    // length changes.
    second = static_cast<char>('0' + (second - '0' + 1) % 10);
    QelOcsp2Lib::OcspResponse response;
    response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return response;
}

std::string MakeOcspResponse(const OcspSpec& spec)
{
    const std::string chain = PkiFile("chain/");
    std::unique_ptr<X509, decltype(&X509_free)> subject(LoadCert(chain + spec.subject), X509_free);
    std::unique_ptr<X509, decltype(&X509_free)> issuer(LoadCert(chain + spec.issuer), X509_free);
    std::unique_ptr<X509, decltype(&X509_free)> signer(LoadCert(chain + spec.signer), X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(LoadKey(chain + spec.signerKey), EVP_PKEY_free);
    if (!subject || !issuer || !signer || !key)
        throw std::runtime_error("OCSP files of the test PKI missing");
    std::unique_ptr<OCSP_BASICRESP, decltype(&OCSP_BASICRESP_free)> basic(OCSP_BASICRESP_new(), OCSP_BASICRESP_free);
    if (!spec.noSingleResponse) {
        OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), subject.get(), issuer.get());
        ASN1_TIME* thisUpdate = ASN1_TIME_set(nullptr, static_cast<time_t>(spec.thisUpdate));
        ASN1_TIME* nextUpdate = spec.nextUpdate ? ASN1_TIME_set(nullptr, static_cast<time_t>(spec.nextUpdate)) : nullptr;
        // A revoked answer uses thisUpdate as its revocation time too. This is a second pointer to
        // the same object, so it must not be freed separately.
        ASN1_TIME* revoked = spec.status == V_OCSP_CERTSTATUS_REVOKED ? thisUpdate : nullptr;
        OCSP_basic_add1_status(basic.get(), id, spec.status, OCSP_REVOKED_STATUS_KEYCOMPROMISE, revoked, thisUpdate,
                               nextUpdate);
        ASN1_TIME_free(thisUpdate);
        ASN1_TIME_free(nextUpdate);
        OCSP_CERTID_free(id);
    }
    const unsigned long flags = (spec.byKey ? OCSP_RESPID_KEY : 0UL) | (spec.withoutCertificates ? OCSP_NOCERTS : 0UL);
    // Signing also fills in the responder ID and producedAt, and it fails when the key does not
    // belong to the signer certificate. Without the key flag the responder is identified by name.
    if (!OCSP_basic_sign(basic.get(), signer.get(), key.get(), EVP_sha256(), nullptr, flags))
        throw std::runtime_error("OCSP_basic_sign failed");
    if (spec.byKey && spec.keyHashLength != SHA_DIGEST_LENGTH) {
        // Rewritten after signing: the responder ID is read before the
        // signature is looked at.
        const ASN1_OCTET_STRING* keyHash = nullptr;
        const X509_NAME* name = nullptr;
        OCSP_resp_get0_id(basic.get(), &keyHash, &name);
        std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(keyHash)),
                          static_cast<size_t>(ASN1_STRING_length(keyHash)));
        // A length of 12 keeps the first 12 hash bytes; 24 keeps all 20 and appends four bytes of
        // 0x5A.
        bytes.resize(static_cast<size_t>(spec.keyHashLength), '\x5a');
        ASN1_OCTET_STRING_set(const_cast<ASN1_OCTET_STRING*>(keyHash),
                              reinterpret_cast<const unsigned char*>(bytes.data()), spec.keyHashLength);
    }
    // This packs the encoding of the basic response as it is now, so changes to it have to be
    // finished before this point.
    std::unique_ptr<OCSP_RESPONSE, decltype(&OCSP_RESPONSE_free)> response(
        OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()), OCSP_RESPONSE_free);
    unsigned char* der = nullptr;
    const int size = response ? i2d_OCSP_RESPONSE(response.get(), &der) : -1;
    if (size <= 0)
        throw std::runtime_error("OCSP response not encoded");
    std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return out;
}

ChainFolderPolicy::ChainFolderPolicy()
{
    // The policy is handed the addresses of this object's own stores. They are declared before it,
    // so they are constructed earlier and destroyed later than the policy.
    trust.AddCertificate(ChainCert("root.pem"));
    extra.AddCertificate(ChainCert("inter.pem"));
    policy.SetChainBuildMode(4);
    policy.SetRevocationOption(0);
    policy.SetTrustStore(&trust);
    policy.SetExtraStore(&extra);
}

void AddChainPoe(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime issued,
                 QelCrypt2Lib::CryptTime known)
{
    store.AddCertificate(ChainCert("inter.pem"), &known);
    CrlSpec spec;
    spec.thisUpdate = issued;
    // Thirty days in seconds: issued at 1000000, the CRLs run until 3592000. No entries are set,
    // so they revoke nothing.
    spec.nextUpdate = issued + 30 * 86400;
    for (const char* ca : {"inter", "root"}) {
        const std::string chain = PkiFile("chain/");
        X509* cert = LoadCert(chain + ca + ".pem");
        EVP_PKEY* key = LoadKey(chain + ca + ".key");
        // The CRL is handed over to the wrapper, so only the certificate and the key are freed
        // here.
        store.AddCrl(QelCrypt2Lib::X509Crl(MakeCrl(cert, key, spec), QelCrypt2Lib::X509TakeOver), &known);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
}

// Returns null both when the file cannot be opened and when it holds no readable PEM certificate;
// otherwise the caller frees the result.
X509* LoadCert(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return nullptr;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

EVP_PKEY* LoadKey(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return nullptr;
    // No passphrase or callback is given, so OpenSSL would prompt on the terminal for an encrypted
    // key and stall an unattended run.
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

} // namespace Crypt2Test
