// Certificates made with the openssl command line for tests of any folder
// (link qel_test_openssl): RSA roots, certificates for a given public key
// (a card's key among them, from its PUBLICKEYBLOB) and the authority's
// signed QELCMF package of a certificate.
#pragma once

#include "testsupport/Hex.h"
#include "testsupport/OpenSslCli.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace TestSupport {

// A self-signed RSA root dir/<name>.der (key dir/<name>.pem, PEM
// dir/<name>.crt) with a subject key identifier.
inline Bytes MakeRoot(const TempDir& dir, const std::string& name, const std::string& commonName)
{
    EXPECT_TRUE(GenerateKey(dir, "rsa2048", name));
    EXPECT_TRUE(OpenSsl(dir, {"req", "-new", "-x509", "-key", name + ".pem", "-subj", "/CN=" + commonName, "-days",
                              "30", "-addext", "basicConstraints=critical,CA:true", "-addext",
                              "subjectKeyIdentifier=hash", "-outform", "DER", "-out", name + ".der"}));
    EXPECT_TRUE(OpenSsl(dir, {"x509", "-inform", "DER", "-in", name + ".der", "-out", name + ".crt"}));
    return ReadFileBytes(dir / (name + ".der"));
}

// The RSA key of a PUBLICKEYBLOB (modulus least significant byte first) as
// the public key file dir/<name>.pem.
inline bool WriteBlobKey(const TempDir& dir, const Bytes& blob, const std::string& name)
{
    if (blob.size() <= 20)
        return false;
    Bytes modulus(blob.begin() + 20, blob.end());
    std::reverse(modulus.begin(), modulus.end());
    uint32_t exponent = 0;
    std::memcpy(&exponent, blob.data() + 16, 4);
    WriteText(dir / (name + ".cnf"), "asn1=SEQUENCE:key\n[key]\nn=INTEGER:0x" + ToHex(modulus) +
                                         "\ne=INTEGER:" + std::to_string(exponent) + "\n");
    return OpenSsl(dir, {"asn1parse", "-genconf", name + ".cnf", "-noout", "-out", name + ".rsa"}) &&
           OpenSsl(dir, {"rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", name + ".rsa", "-pubout", "-out",
                         name + ".pem"});
}

// A certificate for the public key file dir/<publicKey> issued by
// dir/<issuer>.crt (key dir/<issuer>.pem), in DER; `extensions` adds lines to
// the extension file.
inline Bytes IssueForKey(const TempDir& dir, const std::string& publicKey, const std::string& issuer,
                         const std::string& subject, const std::string& extensions = "")
{
    WriteText(dir / "ext.cnf", "authorityKeyIdentifier=keyid\nsubjectKeyIdentifier=hash\n" + extensions);
    EXPECT_TRUE(OpenSsl(dir, {"x509", "-new", "-subj", subject, "-CA", issuer + ".crt", "-CAkey", issuer + ".pem",
                              "-force_pubkey", publicKey, "-days", "30", "-extfile", "ext.cnf", "-outform", "DER",
                              "-out", "issued.der"}));
    return ReadFileBytes(dir / "issued.der");
}

// A certificate for the key of a PUBLICKEYBLOB issued by dir/<issuer>.crt.
inline Bytes IssueFor(const TempDir& dir, const Bytes& blob, const std::string& issuer)
{
    EXPECT_TRUE(WriteBlobKey(dir, blob, "cardkey"));
    return IssueForKey(dir, "cardkey.pem", issuer, "/CN=Cardsim Key of " + issuer);
}

// A QELCMF package: magic, signature length, RSA PKCS #1 v1.5 SHA-1
// signature of `keyPem` over the certificate, the certificate.
inline Bytes CmfPackage(const TempDir& dir, const std::string& keyPem, const Bytes& certificate)
{
    WriteFile(dir / "content.der", certificate);
    EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha1", "-sign", keyPem, "-out", "content.sig", "content.der"}));
    const Bytes signature = ReadFileBytes(dir / "content.sig");
    return Join({Bytes{'Q', 'E', 'L', 'C', 'M', 'F'}, Le32(static_cast<uint32_t>(signature.size())), signature,
                 certificate});
}

} // namespace TestSupport
