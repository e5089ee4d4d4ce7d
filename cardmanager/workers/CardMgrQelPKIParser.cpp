/*
 * Decodes an X.509 certificate into a CertInfo record and answers questions from that record.
 * Parse does the work for both ways in: the constructor hands it DER bytes, and ParsePEM first
 * turns PEM text into DER. It decodes the bytes twice, once with the QelPKIParser library for most
 * fields and once into an OpenSSL X509 for the public key and the CA number. The getters work from
 * the stored record, so a default-built object gives empty texts and OtherKey instead of an
 * exception.
 */
#include "workers/CardMgrQelPKIParser.h"

#include "certmgr/QelPKIParser.h"
#include "common/QelX509Ext.h"

#include <openssl/bn.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace CardMgrQelPKIParser {
namespace {

struct FreeX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct FreeMalloced {
    // For buffers the QEL_X509Cer calls hand out, which are released with free. Memory that
    // OpenSSL allocates itself goes to FreeOpenSsl, and the two must not be swapped.
    void operator()(void* p) const { std::free(p); }
};
struct FreeBignum {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct FreeOpenSsl {
    void operator()(void* p) const { OPENSSL_free(p); }
};

[[noreturn]] void fail(int errorNumber) { throw PKIParserException(errorNumber); }

} // namespace

Certificate::Certificate(const qelstd::QelArray<unsigned char>& der) : info_(Parse(der)) {}

Certificate::~Certificate() { info_.Clear(); }

CertInfo Certificate::Parse(const qelstd::QelArray<unsigned char>& der)
{
    CertInfo info;
    try {
        const QelPKIParser::Certificate parsed(der);
        const QelPKIParser::CertInfo& common = parsed.GetInfo();
        info.Subject = common.Subject;
        info.Issuer = common.Issuer;
        info.IssuerDer = common.IssuerDer;
        info.SubjectDer = common.SubjectDer;
        info.SerialNumber = common.SerialNumber;
        info.Version = common.Version;
        info.NotBefore = common.NotBefore;
        info.NotAfter = common.NotAfter;
        info.AuthorityKeyId = common.AuthorityKeyId;
        info.SubjectKeyId = common.SubjectKeyId;
        for (const QelPKIParser::RDNAttr& usage : common.ExtendedKeyUsage) {
            RDNAttr attribute;
            attribute.Oid = usage.Oid;
            info.ExtendedKeyUsage.push_back(attribute);
        }
        info.Der = common.Der;
        info.PublicKeyAlgorithm = common.PublicKeyAlgorithm;
        info.PublicKeyBits = common.PublicKeyBits;
        info.BrelId = common.BrelId;
        info.KeyUsage = common.KeyUsage;
        info.HasQcStatements = common.HasQcStatements;
        info.DuoraId = common.DuoraId;
    } catch (const QelPKIParser::PKIParserException&) {
        fail(107);
    }

    X509* decoded = nullptr;
    if (QEL_X509Cer_DER2PEM(der.data(), static_cast<long>(der.size()), nullptr, &decoded) != 0 || !decoded)
        fail(107);
    std::unique_ptr<X509, FreeX509> certificate(decoded);
    unsigned char* key = nullptr;
    // Given a null target, i2d_PUBKEY allocates the buffer itself. The next line takes ownership
    // before the length check can throw.
    const int keyLength = i2d_PUBKEY(X509_get0_pubkey(certificate.get()), &key);
    std::unique_ptr<unsigned char, FreeOpenSsl> ownedKey(key);
    if (keyLength <= 0)
        fail(107);
    info.PublicKey = qelstd::QelArray<unsigned char>(key, static_cast<size_t>(keyLength));
    info.IsCA = X509_check_ca(certificate.get());
    return info;
}

bool Certificate::ParsePEM(const std::string& pem)
{
    if (pem.empty())
        fail(108);
    unsigned char* der = nullptr;
    long length = 0;
    if (QEL_X509Cer_PEM2DER(pem.c_str(), &der, &length, nullptr) != 0 || !der || length <= 0) {
        std::free(der);
        fail(107);
    }
    std::unique_ptr<unsigned char, FreeMalloced> owned(der);
    // Parse finishes before the assignment starts, so an exception from it leaves info_ as it was.
    info_ = Parse(qelstd::QelArray<unsigned char>(der, static_cast<size_t>(length)));
    return true;
}

std::string Certificate::GetPEM() const
{
    if (info_.Der.empty())
        return std::string();
    char* pem = nullptr;
    if (QEL_X509Cer_DER2PEM(info_.Der.data(), static_cast<long>(info_.Der.size()), &pem, nullptr) != 0 || !pem)
        fail(101);
    std::unique_ptr<char, FreeMalloced> owned(pem);
    return std::string(pem);
}

std::string Certificate::GetSerialNumberDec() const
{
    BIGNUM* number = nullptr;
    // BN_hex2bn allocates the number because the pointer is null, and returns 0 when it reads no
    // digits. A stored "01F4" ends up as "500".
    if (info_.SerialNumber.empty() || BN_hex2bn(&number, info_.SerialNumber.c_str()) == 0)
        return std::string();
    std::unique_ptr<BIGNUM, FreeBignum> owned(number);
    std::unique_ptr<char, FreeOpenSsl> text(BN_bn2dec(number));
    return text ? std::string(text.get()) : std::string();
}

int Certificate::GetKeyAlgorithm() const
{
    switch (info_.PublicKeyAlgorithm) {
    case NID_rsaEncryption:
    case NID_rsa:
        return RsaKey;
    case NID_dsa:
    case NID_dsa_2:
    case NID_dsaWithSHA:
    case NID_dsaWithSHA1:
    case NID_dsaWithSHA1_2:
        return DsaKey;
    case NID_dhKeyAgreement:
        return DhKey;
    case NID_X9_62_id_ecPublicKey:
        return EcKey;
    // An empty record has algorithm 0 and lands here, as does an RSA-PSS key, whose NID differs
    // from the two RSA ones above.
    default:
        return OtherKey;
    }
}

} // namespace CardMgrQelPKIParser
