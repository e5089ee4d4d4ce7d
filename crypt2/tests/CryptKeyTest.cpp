/*
 * Loads RSA and EC keys from PKCS#12 files, PEM texts and certificates, then checks which key
 * parts arrived and which error number a bad input gives. Encryption is checked against the
 * openssl tool in both directions, so an error made alike in both halves of the library would
 * still be seen. The key files come from the test PKI, where leaf.key belongs to the certificate
 * in full.pem. An import that fails on the content leaves the key object empty, even if it held a
 * key before.
 */
#include "crypt2/CryptException.h"
#include "crypt2/CryptKeyEC.h"
#include "crypt2/CryptKeyRSA.h"
#include "crypt2/X509Certificate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// The contents come back as a string that may hold zero bytes, so binary files are passed on with
// data and size, not as a C string.
std::string File(const char* name)
{
    return ReadFile(PkiFile(name));
}

// Decrypts with the openssl tool and leaf.key, not with the library. The options text goes into
// the command as it is and selects the padding; when it is empty, the tool uses PKCS#1 v1.5.
std::string Decrypt(const ByteArray& cipher, const char* options)
{
    TempDir dir;
    WriteFile(dir.File("cipher"), ToString(cipher));
    int status = 0;
    const std::string plain = RunCommand("openssl pkeyutl -decrypt -inkey '" + PkiFile("leaf.key") + "' " + options +
                                      " -in '" + dir.File("cipher") + "'",
                                  &status);
    // Does not stop the test; the caller then compares whatever text the tool gave.
    EXPECT_EQ(status, 0);
    return plain;
}

} // namespace

TEST(CryptKey, Pkcs12LoadsAndChecksItsPassword)
{
    const std::string p12 = File("leaf.p12");
    CryptKeyRSA key;
    key.ImportPfx(p12.data(), static_cast<int>(p12.size()), "secret");
    EXPECT_EQ(key.GetKeyParts(), KeyRsaBoth);
    CryptKeyRSA wide;
    wide.ImportPfx(p12.data(), static_cast<int>(p12.size()), L"secret");
    EXPECT_EQ(wide.GetKeyParts(), KeyRsaBoth);

    // The key is loaded at this point, so the IsEmpty check below shows that a wrong password also
    // drops the key of the earlier import.
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(p12.data(), static_cast<int>(p12.size()), "wrong"); }), 132);
    EXPECT_TRUE(key.IsEmpty());
    const std::string garbage = "this is not a PKCS#12 file at all";
    // Data that is no PKCS#12 structure gives 112, and a readable one without a private key gives
    // 107, so a caller can tell a wrong file from an incomplete one.
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(garbage.data(), static_cast<int>(garbage.size()), "secret"); }), 112);
    const std::string noKey = File("nokey.p12");
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(noKey.data(), static_cast<int>(noKey.size()), "secret"); }), 107);
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(nullptr, 10, "secret"); }), 102);
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(p12.data(), 0, "secret"); }), 102);
    // A wide password with a character outside ASCII is refused with its own code, 131, and not
    // reported as a wrong password.
    EXPECT_EQ(CodeOf([&] { key.ImportPfx(p12.data(), static_cast<int>(p12.size()), L"sécret"); }), 131);
    // A PKCS#12 structure whose contents are damaged.
    std::string damaged = p12;
    // Flips four bits of the middle byte. What that byte belongs to depends on the file, so the
    // check below accepts three codes.
    damaged[damaged.size() / 2] ^= 0x55;
    const int code = CodeOf([&] { key.ImportPfx(damaged.data(), static_cast<int>(damaged.size()), "secret"); });
    EXPECT_TRUE(code == 112 || code == 132 || code == 133) << code;
}

TEST(CryptKey, Pkcs12AskingForTooMuchWorkIsRefused)
{
    for (const char* name : {"bigmac.p12", "bigkey.p12"}) {
        const std::string p12 = File(name);
        CryptKeyRSA key;
        // 133 sets this refusal apart from the 132 of a wrong password.
        EXPECT_EQ(CodeOf([&] { key.ImportPfx(p12.data(), static_cast<int>(p12.size()), "secret"); }), 133) << name;
        EXPECT_TRUE(key.IsEmpty());
    }
}

TEST(CryptKey, EcPkcs12IntoRsaKeyIsRefused)
{
    const std::string p12 = File("ec.p12");
    CryptKeyRSA rsa;
    EXPECT_EQ(CodeOf([&] { rsa.ImportPfx(p12.data(), static_cast<int>(p12.size()), "secret"); }), 107);
    EXPECT_TRUE(rsa.IsEmpty());
    CryptKeyEC ec;
    // The same bytes and password load into an EC key, so the 107 above is about the kind of key
    // and not about the file.
    ec.ImportPfx(p12.data(), static_cast<int>(p12.size()), "secret");
    EXPECT_EQ(ec.GetKeyParts(), KeyEcBoth);
}

TEST(CryptKey, PemKeysAndPasswords)
{
    const std::string rsaPem = File("leaf.key");
    const std::string ecPem = File("ec.key");
    CryptKeyRSA rsa;
    // The password parameter exists for narrow and wide characters, so a bare nullptr would be
    // ambiguous; the cast selects the narrow form.
    rsa.ImportPem(rsaPem.c_str(), static_cast<const char*>(nullptr));
    EXPECT_EQ(rsa.GetKeyParts(), KeyRsaBoth);
    // A valid key of the other kind gives 107, and the RSA key loaded just before is dropped.
    EXPECT_EQ(CodeOf([&] { rsa.ImportPem(ecPem.c_str(), static_cast<const char*>(nullptr)); }), 107);
    EXPECT_TRUE(rsa.IsEmpty());
    CryptKeyEC ec;
    ec.ImportPem(ecPem.data(), static_cast<int>(ecPem.size()), static_cast<const char*>(nullptr));
    EXPECT_EQ(ec.GetKeyParts(), KeyEcBoth);
    EXPECT_EQ(CodeOf([&] { ec.ImportPem(rsaPem.c_str(), L""); }), 107);
    EXPECT_TRUE(ec.IsEmpty());

    for (const char* name : {"leaf-enc.key", "leaf-trad.key"}) {
        const std::string encrypted = File(name);
        CryptKeyRSA key;
        key.ImportPem(encrypted.c_str(), L"secret");
        EXPECT_EQ(key.GetKeyParts(), KeyRsaBoth) << name;
        // The correct password worked on this same object a moment ago, so the 132 also shows that
        // nothing of it is reused.
        EXPECT_EQ(CodeOf([&] { key.ImportPem(encrypted.c_str(), "wrong"); }), 132) << name;
        // No password: refused without asking on a terminal.
        EXPECT_EQ(CodeOf([&] { key.ImportPem(encrypted.c_str(), static_cast<const char*>(nullptr)); }), 132)
            << name;
    }
    CryptKeyRSA key;
    // Text without a PEM key gives 107, while a null or empty text counts as a bad argument, 102.
    EXPECT_EQ(CodeOf([&] { key.ImportPem("garbage", "x"); }), 107);
    EXPECT_EQ(CodeOf([&] { key.ImportPem(static_cast<const char*>(nullptr), "x"); }), 102);
    EXPECT_EQ(CodeOf([&] { key.ImportPem("", "x"); }), 102);
}

TEST(CryptKey, PublicEncryptDecryptsWithOpenssl)
{
    X509Certificate cert(ReadFile(PkiFile("full.pem")).c_str());
    CryptKeyRSA pub;
    pub.ImportFromCertificate(cert, KeyRsaPublic);
    EXPECT_EQ(pub.GetKeyParts(), KeyRsaPublic);
    const std::string plain = "secret session key 0123456789";
    const ByteArray pkcs1 = pub.PublicEncrypt(ToBytes(plain), 1);
    // The cipher is as long as the RSA modulus, whatever the length of the plain text: 256 bytes
    // for a 2048-bit key.
    EXPECT_EQ(pkcs1.size(), 256u);
    EXPECT_EQ(Decrypt(pkcs1, ""), plain);
    // The second argument selects the padding: 1 is PKCS#1 v1.5 and 2 is OAEP. Both sides have to
    // use the same one.
    const ByteArray oaep = pub.PublicEncrypt(ToBytes(plain), 2);
    EXPECT_EQ(Decrypt(oaep, "-pkeyopt rsa_padding_mode:oaep"), plain);

    // Too long for the padding, and a public key cannot decrypt.
    EXPECT_EQ(CodeOf([&] { pub.PublicEncrypt(ToBytes(std::string(300, 'x')), 1); }), 189);
    EXPECT_EQ(CodeOf([&] { pub.PrivateDecrypt(pkcs1, 1); }), 190);

    const std::string pem = File("leaf.key");
    CryptKeyRSA priv;
    priv.ImportPem(pem.c_str(), "");
    EXPECT_EQ(ToString(priv.PrivateDecrypt(pkcs1, 1)), plain);
    EXPECT_EQ(ToString(priv.PrivateDecrypt(oaep, 2)), plain);
    // A PKCS#1 v1.5 block never passes the OAEP check (the other way round a
    // decrypted OAEP block starts 00 and passes as v1.5 about once in 400).
    EXPECT_EQ(CodeOf([&] { priv.PrivateDecrypt(pkcs1, 2); }), 190);
}

TEST(CryptKey, PublicDecryptRecoversSignedData)
{
    TempDir dir;
    const std::string data = "data signed with the private key";
    WriteFile(dir.File("in"), data);
    // Without a digest option the tool pads the input as it is, with no hash around it. That is
    // why the public key operation below gives back the text itself.
    RunCommand("openssl pkeyutl -sign -inkey '" + PkiFile("leaf.key") + "' -in '" + dir.File("in") + "' -out '" +
        dir.File("sig") + "'");
    X509Certificate cert(ReadFile(PkiFile("full.pem")).c_str());
    CryptKeyRSA pub;
    pub.ImportFromCertificate(cert, KeyRsaPublic);
    EXPECT_EQ(ToString(pub.PublicDecrypt(ToBytes(ReadFile(dir.File("sig"))), 1)), data);
    // Five bytes are not a full RSA block, and the failure has the same code, 190, as a failed
    // private decryption.
    EXPECT_EQ(CodeOf([&] { pub.PublicDecrypt(ToBytes("short"), 1); }), 190);
}

TEST(CryptKey, KindsAndEmptyKeys)
{
    X509Certificate rsaCert(ReadFile(PkiFile("full.pem")).c_str());
    X509Certificate ecCert(ReadFile(PkiFile("ecleaf.pem")).c_str());

    CryptKeyEC ecPublic;
    ecPublic.ImportFromCertificate(ecCert, KeyEcPublic);
    EXPECT_EQ(ecPublic.GetKeyParts(), KeyEcPublic);

    // A key of the wrong kind does not make the constructor throw. The object stays empty, and the
    // error, 107, comes only when it is used.
    CryptKeyRSA fromEc(ecPublic.GetEvpPkey());
    EXPECT_TRUE(fromEc.IsEmpty());
    EXPECT_EQ(fromEc.GetKeyParts(), KeyNone);
    EXPECT_EQ(CodeOf([&] { fromEc.PublicEncrypt(ToBytes("x"), 1); }), 107);
    CryptKeyEC ecFromRsa;
    EXPECT_EQ(ecFromRsa.GetKeyParts(), KeyNone);

    // Without an attached key, kind 2 gives the modulus and exponent only.
    CryptKeyRSA modulusOnly;
    modulusOnly.ImportFromCertificate(rsaCert, KeyRsaPrivate);
    EXPECT_EQ(modulusOnly.GetKeyParts(), KeyRsaPublic);
    CryptKeyEC none;
    // An EC key does not fall back to the public part as the RSA key above does: without an
    // attached private key the import fails.
    EXPECT_EQ(CodeOf([&] { none.ImportFromCertificate(ecCert, KeyEcPrivate); }), 107);
    EXPECT_EQ(CodeOf([&] { none.ImportFromCertificate(ecCert, 9); }), 102);
    EXPECT_EQ(CodeOf([&] { none.ImportFromCertificate(X509Certificate(), 4); }), 102);

    // With an attached key, kind 2 shares it.
    const std::string pem = File("leaf.key");
    CryptKeyRSA priv;
    priv.ImportPem(pem.c_str(), "");
    rsaCert.SetPrivateKey(&priv);
    EXPECT_TRUE(rsaCert.CheckPrivateKey());
    CryptKeyRSA attached;
    attached.ImportFromCertificate(rsaCert, KeyRsaPrivate);
    // Comparing the pointers shows that both objects refer to one EVP_PKEY and that no copy was
    // made.
    EXPECT_EQ(attached.GetEvpPkey(), priv.GetEvpPkey());
    EXPECT_EQ(attached.GetKeyParts(), KeyRsaBoth);

    // FromEvpPkey picks the class by the kind of key and returns an object that the caller has to
    // delete, or null for a null key.
    std::unique_ptr<CryptKey> made(CryptKey::FromEvpPkey(ecPublic.GetEvpPkey()));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CryptKeyEC*>(made.get()), nullptr);
    EXPECT_EQ(CryptKey::FromEvpPkey(nullptr), nullptr);
    EXPECT_EQ(priv.UpRef(nullptr), nullptr);
}
