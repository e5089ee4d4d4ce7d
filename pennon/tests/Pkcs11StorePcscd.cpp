// The PKCS#11 start and store of the C interface through a private pcscd:
// the simulated Starcos card makes OvkInitializePkcs11 choose the
// authority's module (set to softhsm2 here), the store lists the token's
// certificate, and its key, found as the signing functions find it, signs
// a CMS that `openssl cms -verify` accepts, as does the CMS that OvkSignCms
// signs over the store, also after the PKCS#11 stop and a second start.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "HandleRegistry.h"
#include "PennonSettings.h"
#include "StoreOperations.h"

#include <pennon/QelPennon.h>

#include <cms/SignedCms.h>
#include <crypt2/SignerCms.h>
#include <library/CryptEngines.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <openssl/engine.h>

#include <fcntl.h>

#include <cstdlib>

using namespace TestSupport;

namespace {

TEST(Pkcs11StorePcscd, SimulatedCardChoosesTheModuleWhoseKeySignsACms)
{
    TempDir dir;
    setenv("QEL_PROGRAMDATA", (dir / "pd").c_str(), 1);
    SoftHsm::InitToken("pennon");
    ASSERT_TRUE(GenerateKey(dir, "rsa2048", "ca"));
    ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-x509", "-key", "ca.pem", "-subj", "/CN=Pennon CA", "-days", "30",
                              "-out", "ca.crt"}));
    ASSERT_TRUE(GenerateKey(dir, "rsa2048", "key"));
    ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-key", "key.pem", "-subj", "/CN=Pennon Signer", "-out", "key.csr"}));
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-req", "-in", "key.csr", "-CA", "ca.crt", "-CAkey", "ca.pem", "-days", "30",
                              "-out", "cert.pem"}));
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-in", "cert.pem", "-outform", "DER", "-out", "cert.der"}));
    for (const auto& object : {std::make_pair("key.pem", "privkey"), std::make_pair("cert.der", "cert")}) {
        SpawnActions actions;
        actions.Open(1, dir / "pkcs11-tool.log", O_WRONLY | O_CREAT | O_APPEND, 0600).Dup(1, 2);
        ASSERT_EQ(WaitExitStatus(Spawn({"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label", "pennon",
                                        "--login", "--pin", SoftHsm::kPin, "--write-object", dir / object.first,
                                        "--type", object.second, "--id", "07", "--label", "signer"},
                                       actions)),
                  0);
    }
    SetPennonSetting("TarnelPkcs11Module", SoftHsm::kModule);
    SetPennonSetting("Pkcs11Engine", QEL_PKCS11_ENGINE);

    ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
    ASSERT_EQ(OvkInitializePkcs11(), 0);
    EXPECT_EQ(OvkInitializePkcs11(), 0) << "loaded already";
    CertStoreHandle* store = nullptr;
    ASSERT_EQ(OvkOpenPkcs11CertStore(&store), 0);
    int32_t count = 0;
    ASSERT_EQ(OvkGetCountCertificates(store, &count), 0);
    ASSERT_EQ(count, 1);
    unsigned char* der = nullptr;
    int32_t length = 0;
    ASSERT_EQ(OvkGetCertificateDer(store, 0, &der, &length), 0);
    EXPECT_EQ(Bytes(der, der + length), ReadFileBytes(dir / "cert.der"));
    OvkFreeBuffer(der);

    // The key, as the signing functions take it from the store. The PIN
    // reaches the token through the engine's PIN control (the library has
    // no PIN of its own: the engine or the module asks for it).
    ENGINE* engine = QelCrypt2Lib::GetPkcs11Engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(ENGINE_ctrl_cmd_string(engine, "PIN", SoftHsm::kPin, 0), 1);
    QelCrypt2Lib::ReleaseEngine(engine);
    const Bytes pem = ReadFileBytes(dir / "cert.pem");
    const std::string pemText(pem.begin(), pem.end());
    QelCrypt2Lib::X509Certificate cert(pemText.c_str());
    auto* record = QelPennon::ValidateCertStoreHandle(store);
    ASSERT_NE(record, nullptr);
    QelPennon::FindCertificateWithKey(*record, cert);
    ASSERT_NE(cert.GetPrivateKey(), nullptr);
    QelCrypt2Lib::SignerCms signer(cert);
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    const std::string content = "signed through the PKCS#11 store";
    QelCrypt2Lib::SignedCms cms(QelCrypt2Lib::ByteArray(content.begin(), content.end()));
    cms.Sign(signer, 1, false);
    const QelCrypt2Lib::ByteArray message = cms.Encode();
    QelPennon::ReleaseAfterSigning(*record);
    cert = QelCrypt2Lib::X509Certificate();
    WriteFile(dir / "signed.der", Bytes(message.begin(), message.end()));
    EXPECT_TRUE(OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "signed.der", "-CAfile", "ca.crt",
                              "-purpose", "any", "-out", "content.txt"}));
    const Bytes verified = ReadFileBytes(dir / "content.txt");
    EXPECT_EQ(std::string(verified.begin(), verified.end()), content);

    // The same through the signing library's C functions.
    char* encoded = nullptr;
    ASSERT_EQ(OvkBase64Encode(reinterpret_cast<const unsigned char*>(content.data()),
                              static_cast<int32_t>(content.size()), &encoded),
              0);
    char* signature = nullptr;
    const int32_t signStatus = OvkSignCms(store, pemText.c_str(), encoded, &signature);
    OvkFreeBuffer(encoded);
    ASSERT_EQ(signStatus, 0);
    ASSERT_NE(signature, nullptr);
    unsigned char* signatureDer = nullptr;
    int32_t signatureLength = 0;
    const int32_t decodeStatus = OvkBase64Decode(signature, &signatureDer, &signatureLength);
    OvkFreeBuffer(signature);
    ASSERT_EQ(decodeStatus, 0);
    WriteFile(dir / "ovk-signed.der", Bytes(signatureDer, signatureDer + signatureLength));
    OvkFreeBuffer(signatureDer);
    EXPECT_TRUE(OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "ovk-signed.der", "-CAfile", "ca.crt",
                              "-purpose", "any", "-out", "ovk-content.txt"}))
        << "openssl cms -verify of the signature made by OvkSignCms";
    const Bytes ovkVerified = ReadFileBytes(dir / "ovk-content.txt");
    EXPECT_EQ(std::string(ovkVerified.begin(), ovkVerified.end()), content);

    EXPECT_EQ(OvkCloseCertStore(store), 0);
    EXPECT_EQ(OvkFinalizePkcs11(), 0);
    CertStoreHandle* again = nullptr;
    EXPECT_EQ(OvkOpenPkcs11CertStore(&again), (int32_t)0x87810064) << "no module after the stop";

    // Started again in the same process after a signature, the store and
    // its key sign as before.
    ASSERT_EQ(OvkInitializePkcs11(), 0) << "second start";
    ASSERT_EQ(OvkOpenPkcs11CertStore(&again), 0);
    ASSERT_EQ(OvkGetCountCertificates(again, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(OvkBase64Encode(reinterpret_cast<const unsigned char*>(content.data()),
                              static_cast<int32_t>(content.size()), &encoded),
              0);
    signature = nullptr;
    const int32_t secondStatus = OvkSignCms(again, pemText.c_str(), encoded, &signature);
    OvkFreeBuffer(encoded);
    ASSERT_EQ(secondStatus, 0);
    ASSERT_EQ(OvkBase64Decode(signature, &signatureDer, &signatureLength), 0);
    OvkFreeBuffer(signature);
    WriteFile(dir / "second-signed.der", Bytes(signatureDer, signatureDer + signatureLength));
    OvkFreeBuffer(signatureDer);
    EXPECT_TRUE(OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "second-signed.der", "-CAfile", "ca.crt",
                              "-purpose", "any", "-out", "second-content.txt"}))
        << "openssl cms -verify of the signature made after the second start";
    EXPECT_EQ(OvkCloseCertStore(again), 0);
    EXPECT_EQ(OvkFinalizePkcs11(), 0);
    OvkFinalizeLibrary();
    SoftHsm::Remove();
}

} // namespace
