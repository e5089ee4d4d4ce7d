// Odd CRLs made on the OpenSSL API for tests: exact times, no nextUpdate,
// removeFromCRL entries, version 1, a broken signature.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <ocsp/OcspResponse.h>

#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace Crypt2Test {

struct CrlEntrySpec {
    long serial;
    QelCrypt2Lib::CryptTime revoked;
    int reason; // CRLReason, -1 for none
};

struct CrlSpec {
    QelCrypt2Lib::CryptTime thisUpdate = 0;
    QelCrypt2Lib::CryptTime nextUpdate = 0; // 0: none
    std::vector<CrlEntrySpec> entries;
    long number = -1;       // -1: no cRLNumber
    bool version1 = false;  // no version field, no extensions
    bool badSignature = false;
    bool authorityKeyId = true;
    bool badEntryTime = false; // entries' revocation dates that are no time
};

// A CRL of `issuer`, signed with `key` (SHA-256); the caller frees it.
X509_CRL* MakeCrl(X509* issuer, EVP_PKEY* key, const CrlSpec& spec);
std::string CrlDer(X509_CRL* crl);

// Files of the test PKI's chain folder (certificates in PEM, CRLs and OCSP
// answers in DER).
QelCrypt2Lib::X509Certificate ChainCert(const std::string& name);
QelCrypt2Lib::X509Crl ChainCrl(const std::string& name);
QelOcsp2Lib::OcspResponse ChainOcsp(const std::string& name);
// The same answer with its signed part altered after signing (producedAt
// one second later): it decodes, but its signature no longer holds.
QelOcsp2Lib::OcspResponse AlteredChainOcsp(const std::string& name);

// An OCSP answer made on the OpenSSL API for one certificate of the chain
// folder, signed by a certificate and key of the test PKI.
struct OcspSpec {
    std::string subject = "good.pem";  // the certificate answered for
    std::string issuer = "inter.pem";  // its issuer, for the CertID
    std::string signer = "inter.pem";  // the responder's certificate ...
    std::string signerKey = "inter.key"; // ... and key (chain folder)
    int status = V_OCSP_CERTSTATUS_GOOD;
    QelCrypt2Lib::CryptTime thisUpdate = 0;
    QelCrypt2Lib::CryptTime nextUpdate = 0; // 0: none
    bool byKey = false;      // responder identified by its key hash
    int keyHashLength = 20;  // the key hash cut or padded to this length
    bool noSingleResponse = false;
    bool withoutCertificates = false; // no responder certificate carried
};
// The DER of the OCSPResponse.
std::string MakeOcspResponse(const OcspSpec& spec);

// The chain folder's root as anchor, its intermediate supplied, no
// revocation check.
struct ChainFolderPolicy {
    QelCrypt2Lib::X509MemoryStore trust;
    QelCrypt2Lib::X509MemoryStore extra;
    QelCrypt2Lib::X509ChainPolicy policy;
    ChainFolderPolicy();
};

// Proof of existence at `known` of the chain folder's intermediate and of
// CRLs of both its CAs issued at `issued`, valid thirty days.
void AddChainPoe(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime issued,
                 QelCrypt2Lib::CryptTime known);

// PEM files of the test PKI.
X509* LoadCert(const std::string& path);
EVP_PKEY* LoadKey(const std::string& path);

} // namespace Crypt2Test
