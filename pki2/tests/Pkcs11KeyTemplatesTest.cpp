// Key-pair templates and signing mechanisms of PKCS#11 provider keys: the
// attributes each KeyFlags value asks for, pairs generated from them on a
// softhsm2 token as pkcs11-tool lists them, and PKCS#1, PSS and ECDSA
// signatures of those keys that openssl verifies.
#include "Provider/Pkcs11KeyTemplates.h"
#include "Provider/Pkcs11SignMechanisms.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"
#include "testsupport/SoftHsm.h"

#include <certmgr/Card.h>
#include <certmgr/MechanismParameter.h>
#include <certmgr/ModuleList.h>
#include <certmgr/Reader.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>

using namespace QelPKI2Lib;
using Bytes = qelstd::QelArray<unsigned char>;

namespace {

// Returns the first attribute of the given type among those the object lists, or null when it
// lists none of that type. Nothing here frees the result, so use it only while the object is
// alive.
const QelCertMgrc::AttributeBase* Find(const QelCertMgrc::Object& object, CK_ATTRIBUTE_TYPE type)
{
    qelstd::QelVector<const QelCertMgrc::AttributeBase*> attributes;
    object.GetAttributes(attributes);
    for (const QelCertMgrc::AttributeBase* a : attributes)
        if (a->GetType() == type)
            return a;
    return nullptr;
}

// -1 not sent, else the boolean sent.
int Flag(const QelCertMgrc::Object& object, CK_ATTRIBUTE_TYPE type)
{
    // Find gives null for a missing attribute and dynamic_cast passes null through, so -1 also
    // covers an attribute that is there but not boolean. This is what lets the tables tell "not
    // sent" from "sent as false".
    const auto* a = dynamic_cast<const QelCertMgrc::BoolAttribute*>(Find(object, type));
    return a ? a->GetValue() : -1;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so a command
    // started afterwards reads the whole file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The program's generation token (Pkcs11TokensTest.cpp makes it).
QelCertMgrc::Reader* GenerationReader(QelCertMgrc::ModuleList& modules)
{
    modules.LoadModule(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    for (QelCertMgrc::Reader* reader : modules.GetReaders(true, false))
        if (reader->IsCardPresent() && reader->GetTokenInfo().label == L"Generation token")
            return reader;
    return nullptr;
}

} // namespace

TEST(Pkcs11KeyTemplatesTest, FlagsDecideTheAttributes)
{
    // Each column is what Flag must return, -1 for an attribute left out. Row 0x1 signs only, row
    // 0x2 signs and decrypts. The last row sets three bits together, so it shows their joint
    // result and not which bit brings which attribute.
    const struct {
        uint32_t flags;
        int sign, decrypt, wrap, extractable, trusted, wrapWithTrusted, esign, duora;
    } cases[] = {
        {0x1, 1, 0, 0, 0, -1, -1, -1, -1},       {0x2, 1, 1, 0, 0, -1, -1, -1, -1},
        {0x8 | 0x1, 1, 0, 0, 0, -1, -1, 1, -1},  {0x4 | 0x20, 0, 0, 0, 1, -1, -1, -1, 1},
        {0x4000 | 0x10000 | 0x8000, 0, 0, 1, 0, 1, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Pkcs11KeyTemplates t = MakeRsaGenerationTemplates(2048, L"K", c.flags);
        EXPECT_EQ(Flag(*t.publicKey, CKA_TOKEN), 1);
        EXPECT_EQ(Flag(*t.privateKey, CKA_TOKEN), 1);
        EXPECT_EQ(Flag(*t.publicKey, CKA_PRIVATE), 0);
        EXPECT_EQ(Flag(*t.privateKey, CKA_PRIVATE), 1);
        EXPECT_EQ(Flag(*t.publicKey, CKA_MODIFIABLE), 0);
        EXPECT_EQ(Flag(*t.publicKey, CKA_VERIFY), c.sign);
        EXPECT_EQ(Flag(*t.privateKey, CKA_SIGN), c.sign);
        EXPECT_EQ(Flag(*t.publicKey, CKA_ENCRYPT), c.decrypt);
        EXPECT_EQ(Flag(*t.privateKey, CKA_DECRYPT), c.decrypt);
        EXPECT_EQ(Flag(*t.publicKey, CKA_WRAP), c.wrap);
        EXPECT_EQ(Flag(*t.privateKey, CKA_UNWRAP), c.wrap);
        EXPECT_EQ(Flag(*t.privateKey, CKA_EXTRACTABLE), c.extractable);
        // Sensitive is the opposite of extractable: the row 0x4 | 0x20 has extractable 1, so
        // sensitive must be 1 - 1 = 0; the other rows have 0 and 1.
        EXPECT_EQ(Flag(*t.privateKey, CKA_SENSITIVE), 1 - c.extractable);
        EXPECT_EQ(Flag(*t.publicKey, CKA_TRUSTED), c.trusted);
        EXPECT_EQ(Flag(*t.privateKey, CKA_WRAP_WITH_TRUSTED), c.wrapWithTrusted);
        EXPECT_EQ(Flag(*t.publicKey, 0x80000013), c.esign);
        EXPECT_EQ(Flag(*t.privateKey, 0x80000013), c.esign);
        EXPECT_EQ(Flag(*t.privateKey, 0x80000011), c.duora);
        EXPECT_EQ(Flag(*t.publicKey, 0x80000014), -1);
    }
    Pkcs11KeyTemplates ec = MakeEcGenerationTemplates("1.2.840.10045.3.1.7", L"E", 0x2);
    const auto* params = dynamic_cast<const QelCertMgrc::ByteArrayAttribute*>(Find(*ec.publicKey, CKA_EC_PARAMS));
    ASSERT_NE(params, nullptr);
    // The DER form of the OID: tag 06, length 08, then 1.2 packed as 40 * 1 + 2 = 0x2A, 840 = 6 *
    // 128 + 72 as 86 48, 10045 = 78 * 128 + 61 as CE 3D, and 3, 1, 7 as one byte each.
    EXPECT_EQ(params->GetValue(), (Bytes{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}));
    try {
        // OpenSSL knows this name for the same curve, but the template builder must refuse it with
        // error 101, so callers have to pass the dotted OID.
        MakeEcGenerationTemplates("prime256v1", L"E", 0x2);
        FAIL() << "a curve name is not an OID";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
    }
}

TEST(Pkcs11KeyTemplatesTest, DigestInfoAndPssParameters)
{
    const Bytes hash(32, 0x11);
    const Bytes info = InsertDigestInfoToHashData("sha256", hash);
    // d2i_X509_SIG moves the pointer it is given past what it has read, so it gets a separate
    // cursor.
    const unsigned char* cursor = info.data();
    X509_SIG* sig = d2i_X509_SIG(nullptr, &cursor, static_cast<long>(info.size()));
    ASSERT_NE(sig, nullptr);
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    // The get0 call hands out pointers into sig without passing ownership, so both are compared
    // before sig is freed and neither is freed on its own.
    X509_SIG_get0(sig, &algorithm, &digest);
    EXPECT_EQ(OBJ_obj2nid(algorithm->algorithm), NID_sha256);
    EXPECT_EQ(Bytes(digest->data, digest->data + digest->length), hash);
    X509_SIG_free(sig);
    // Only growth is checked: the result must be longer than the bare hash. The 32 bytes are not
    // the digest length of any of these names, so the function must not insist on a matching
    // length.
    for (const char* name : {"sha1", "sha224", "sha384", "sha512", "md4", "md5"})
        EXPECT_GT(InsertDigestInfoToHashData(name, hash).size(), hash.size()) << name;

    QelCertMgrc::MechanismParameterRsaPss pss;
    PrepareMechanismParametersRSAPSS(6, "sha384", &pss);
    EXPECT_EQ(pss.GetHash(), static_cast<CK_MECHANISM_TYPE>(CKM_SHA384));
    EXPECT_EQ(pss.GetMgf(), static_cast<CK_RSA_PKCS_MGF_TYPE>(CKG_MGF1_SHA384));

    // Hash names are case sensitive, so "SHA256" is refused. md5 is accepted for a DigestInfo
    // above but refused for PSS, and an unsupported hash is error 210 from the one function and
    // 102 from the other.
    const struct {
        std::function<void()> call;
        int number;
        const wchar_t* message;
    } failures[] = {
        {[&] { InsertDigestInfoToHashData("SHA256", hash); }, 210, L"Unsupported hash algorithm 'SHA256'"},
        {[&] { PrepareMechanismParametersRSAPSS(1, "sha256", &pss); }, 102,
         L"Wrong padding to prepare RSA-PSS Mechanism parameters! Padding should be 6, but it is 1"},
        {[&] { PrepareMechanismParametersRSAPSS(6, "sha256", nullptr); }, 102, L"Params parameter is NULL."},
        {[&] { PrepareMechanismParametersRSAPSS(6, "md5", &pss); }, 102, L"Unsupported hash algorithm 'md5'"},
    };
    for (const auto& f : failures) {
        try {
            f.call();
            ADD_FAILURE() << "no error";
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), f.number);
            EXPECT_EQ(std::wstring(e.GetErrorMessage()), f.message);
        }
    }
}

// Pairs generated from the templates on the program's generation token;
// each of the three signature roads verifies with openssl.
TEST(Pkcs11KeyTemplatesTest, GeneratedPairsAreListedAndTheirSignaturesVerify)
{
    // Destruction runs in reverse order of declaration, so the key objects go first, then the
    // card, and the module list that supplied the reader last.
    QelCertMgrc::ModuleList modules;
    QelCertMgrc::Reader* reader = GenerationReader(modules);
    ASSERT_NE(reader, nullptr);
    QelCertMgrc::Card card(reader, true);
    card.GetSession().Login(CKU_USER, L"1234");

    // IDs of their own for each run of the test in the program.
    static unsigned char run = 0;
    // Token objects outlive the test, so a repeated run in the same process needs new ids: the
    // first run uses 0x10 and 0x11, the second 0x12 and 0x13. With a reused id, pkcs11-tool could
    // read back an older public key.
    const unsigned char rsaId = static_cast<unsigned char>(0x10 + 2 * run);
    const unsigned char ecId = static_cast<unsigned char>(rsaId + 1);
    ++run;
    auto hexId = [](unsigned char id) {
        // Room for two hex digits and the terminating null; pkcs11-tool takes ids in hex.
        char text[3];
        std::snprintf(text, sizeof text, "%02x", id);
        return std::string(text);
    };
    Pkcs11KeyTemplates rsa = MakeRsaGenerationTemplates(2048, L"G", 0x1);
    rsa.publicKey->Id.SetValue(Bytes{rsaId});
    rsa.privateKey->Id.SetValue(Bytes{rsaId});
    QelCertMgrc::Object* rsaPublic = nullptr;
    QelCertMgrc::Object* rsaPrivate = nullptr;
    card.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, rsa.publicKey.get(), rsa.privateKey.get(), &rsaPublic, &rsaPrivate);
    std::unique_ptr<QelCertMgrc::Object> ownedRsa(rsaPublic), ownedRsaPrivate(rsaPrivate);
    Pkcs11KeyTemplates ec = MakeEcGenerationTemplates("1.2.840.10045.3.1.7", L"E", 0x2);
    ec.publicKey->Id.SetValue(Bytes{ecId});
    ec.privateKey->Id.SetValue(Bytes{ecId});
    QelCertMgrc::Object* ecPrivate = nullptr;
    card.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, ec.publicKey.get(), ec.privateKey.get(), nullptr, &ecPrivate);
    std::unique_ptr<QelCertMgrc::Object> ownedEc(ecPrivate);

    const std::string tool = SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                             " --token-label 'Generation token' --login --pin 1234 ";
    const std::string listed = SoftHsm::Run(tool + "--list-objects 2>&1");
    // The RSA pair made with 0x1 lists "verify" and "sign" alone, the EC pair made with 0x2
    // "encrypt, verify" and "decrypt, sign", the same split as in the flag table.
    for (const char* expected : {"Private Key Object; RSA", "label:      G", "Public Key Object; RSA 2048 bits",
                                 "Usage:      verify", "Usage:      sign", "Private Key Object; EC", "label:      E",
                                 "Usage:      encrypt, verify", "Usage:      decrypt, sign", "sensitive"})
        EXPECT_NE(listed.find(expected), std::string::npos) << expected << "\n" << listed;

    const std::string folder = SoftHsm::Folder();
    Bytes hash(SHA256_DIGEST_LENGTH);
    const std::string data = "request info";
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), hash.data());
    WriteFile(folder + "/hash", hash);
    // Exports the public key from the token by its id, so openssl checks against what the token
    // stored. Each call overwrites sig and pub.der, so calls must not overlap. The commands end
    // with an echo of the exit code because Run gives back text, and callers look for rc=0 in it.
    auto verify = [&](const std::string& id, const Bytes& signature, const std::string& options) {
        WriteFile(folder + "/sig", signature);
        const std::string read = SoftHsm::Run(tool + "--read-object --type pubkey --id " + id + " -o '" + folder +
                                              "/pub.der' >/dev/null 2>&1; echo rc=$?");
        EXPECT_NE(read.find("rc=0"), std::string::npos) << read;
        return SoftHsm::Run("openssl pkeyutl -verify -pubin -keyform DER -inkey '" + folder + "/pub.der' -in '" +
                            folder + "/hash' -sigfile '" + folder + "/sig' " + options + " 2>&1; echo rc=$?");
    };

    // CKM_RSA_PKCS only pads and signs, so the caller must put the DigestInfo that names the hash
    // in front of it. The digest:sha256 option makes openssl expect that same structure.
    Bytes signature = card.Sign(CKM_RSA_PKCS, rsaPrivate, InsertDigestInfoToHashData("sha256", hash), nullptr);
    std::string checked = verify(hexId(rsaId), signature, "-pkeyopt digest:sha256");
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << "PKCS#1: " << checked;

    QelCertMgrc::MechanismParameterRsaPss pss;
    PrepareMechanismParametersRSAPSS(6, "sha256", &pss);
    // The salt must match what openssl is told below: rsa_pss_saltlen:digest means 32 bytes for
    // SHA-256, which is hash.size(). The bare hash is signed, since the PSS mechanism takes no
    // DigestInfo.
    pss.SetSaltLength(hash.size());
    signature = card.Sign(CKM_RSA_PKCS_PSS, rsaPrivate, hash, &pss);
    checked = verify(hexId(rsaId), signature,
                     "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest -pkeyopt digest:sha256");
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << "PSS: " << checked;

    const Bytes raw = card.Sign(CKM_ECDSA, ecPrivate, hash, nullptr);
    // CKM_ECDSA returns r and s side by side, 32 bytes each for P-256. The split below reads
    // exactly 64 bytes, so another size must stop the test here. openssl expects the two numbers
    // in DER, hence the conversion.
    ASSERT_EQ(raw.size(), 64u);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over both numbers, so ECDSA_SIG_free releases them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself; it is released with
    // OPENSSL_free once verify is done with it.
    const int length = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    checked = verify(hexId(ecId), Bytes(der, der + length), "");
    OPENSSL_free(der);
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << "ECDSA: " << checked;
}

// An OpenSSL key's import templates: the point as PKCS#11 2.20 has it (what
// the library reads back into a key), the usage bits taken one by one, the
// trust flags always sent; imported into the token, its public half is
// openssl's.
TEST(Pkcs11KeyTemplatesTest, ImportTemplatesOfOpensslKeys)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                           EVP_PKEY_free);
    ASSERT_TRUE(ec);
    Pkcs11KeyTemplates t = MakeEcImportTemplates(ec.get(), L"Imported", 0x2);
    auto* pub = dynamic_cast<QelCertMgrc::ECPublicKey*>(t.publicKey.get());
    auto* priv = dynamic_cast<QelCertMgrc::ECPrivateKey*>(t.privateKey.get());
    ASSERT_NE(pub, nullptr);
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(pub->EcParams.GetValue(), (Bytes{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}));
    const Bytes& point = pub->EcPoint.GetValue();
    // The point is wrapped in a DER OCTET STRING: tag 04 and length 65, then the 04 that marks an
    // uncompressed point and two coordinates of 32 bytes, so 2 + 1 + 64 = 67.
    ASSERT_EQ(point.size(), 67u);
    EXPECT_EQ(point[0], 0x04);
    EXPECT_EQ(point[1], 65);
    EXPECT_EQ(point[2], 0x04) << "uncompressed";
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> back(
        MakeECCPublicKeyFromPKCS11(pub->EcParams.GetValue(), point), EVP_PKEY_free);
    ASSERT_TRUE(back);
    EXPECT_EQ(EVP_PKEY_eq(back.get(), ec.get()), 1);
    // At most 32 and not exactly 32, so a private value stored without its leading zero bytes
    // passes too.
    EXPECT_LE(priv->Value.GetValue().size(), 32u);
    // The same bit means different things on the two roads: generation reads 0x2 as sign and
    // decrypt, import as decrypt alone.
    EXPECT_EQ(Flag(*t.privateKey, CKA_SIGN), 0) << "0x2 alone does not sign on import";
    EXPECT_EQ(Flag(*t.privateKey, CKA_DECRYPT), 1);
    // This is 0 and not -1: import sends the trust flags as false, where generation leaves them
    // out unless asked.
    EXPECT_EQ(Flag(*t.publicKey, CKA_TRUSTED), 0);
    EXPECT_EQ(Flag(*t.privateKey, CKA_WRAP_WITH_TRUSTED), 0);
    // The temporary templates live until the end of the full expression, so the pointer Find
    // returns is still good inside Flag. On generation the same flags give 1.
    EXPECT_EQ(Flag(*MakeEcImportTemplates(ec.get(), L"I", 0x8 | 0x1).privateKey, 0x80000013), -1)
        << "no vendor attribute on import";

    // EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t, so a plain int literal
    // would have the wrong type.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}),
                                                            EVP_PKEY_free);
    ASSERT_TRUE(rsa);
    Pkcs11KeyTemplates r = MakeRsaImportTemplates(rsa.get(), L"R", 0x1);
    auto* rsaPub = dynamic_cast<QelCertMgrc::RSAPublicKey*>(r.publicKey.get());
    auto* rsaPriv = dynamic_cast<QelCertMgrc::RSAPrivateKey*>(r.privateKey.get());
    ASSERT_NE(rsaPub, nullptr);
    ASSERT_NE(rsaPriv, nullptr);
    EXPECT_FALSE(rsaPub->ModulusBits.HasValue()) << "the token derives it; C_CreateObject refuses it";
    EXPECT_EQ(rsaPub->PublicExponent.GetValue(), (Bytes{0x01, 0x00, 0x01}));
    EXPECT_EQ(rsaPriv->PublicExponent.GetValue(), (Bytes{0x01, 0x00, 0x01})) << "the token signs with it";
    EXPECT_EQ(rsaPub->Modulus.GetValue(), rsaPriv->Modulus.GetValue());
    EXPECT_FALSE(rsaPriv->Prime1.HasValue());
    EXPECT_NE(rsaPriv->PrivateExponent.GetValue().at(0), 0) << "no leading zero";

    // Into the token (logged in: private objects need it), then read back.
    QelCertMgrc::ModuleList modules;
    QelCertMgrc::Reader* reader = GenerationReader(modules);
    ASSERT_NE(reader, nullptr);
    QelCertMgrc::Card card(reader, true);
    card.GetSession().Login(CKU_USER, L"1234");
    static unsigned char run = 0;
    // Ids start at 0x60 and move on with each run, apart from those the generation test counts up
    // from 0x10.
    const unsigned char id = static_cast<unsigned char>(0x60 + run++);
    t.publicKey->Id.SetValue(Bytes{id});
    t.privateKey->Id.SetValue(Bytes{id});
    QelCertMgrc::Object* created = nullptr;
    card.CreateObject(*t.privateKey, nullptr);
    // Only the public object is asked back, to compare its point byte for byte with the
    // template's. The name point refers into t, so t must stay alive and unchanged until then.
    card.CreateObject(*t.publicKey, &created);
    std::unique_ptr<QelCertMgrc::Object> owned(created);
    auto* readBack = dynamic_cast<QelCertMgrc::ECPublicKey*>(created);
    ASSERT_NE(readBack, nullptr);
    EXPECT_EQ(readBack->EcPoint.GetValue(), point);
    card.Logout();

    char hexId[3];
    std::snprintf(hexId, sizeof hexId, "%02x", id);
    const std::string folder = SoftHsm::Folder();
    const std::string tool = SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                             " --token-label 'Generation token' --login --pin 1234 ";
    const std::string read = SoftHsm::Run(tool + "--read-object --type pubkey --id " + hexId + " -o '" + folder +
                                          "/imported.der' >/dev/null 2>&1; echo rc=$?");
    ASSERT_NE(read.find("rc=0"), std::string::npos) << read;
    const std::string listed = SoftHsm::Run(tool + "--list-objects --type privkey 2>&1");
    EXPECT_NE(listed.find("label:      Imported"), std::string::npos) << listed;
    std::ifstream in(folder + "/imported.der", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string spki((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(spki.data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> tokenKey(
        d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())), EVP_PKEY_free);
    ASSERT_TRUE(tokenKey);
    EXPECT_EQ(EVP_PKEY_eq(tokenKey.get(), ec.get()), 1) << "pkcs11-tool reads openssl's public key";
}
