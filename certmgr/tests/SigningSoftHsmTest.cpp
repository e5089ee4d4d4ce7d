// Signing, key-pair generation and mechanism lists on softhsm2 tokens, each
// result checked by pkcs11-tool or openssl.
#include "ScriptedPinDialog.h"
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Card.h"
#include "certmgr/MechanismParameter.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/sha.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace QelCertMgrc;

namespace {

// Runs the card classes against SoftHSM tokens and lets other programs judge the results. SetUp
// obtains a token for the test and a Card whose PIN comes from a scripted dialog. Keys are made by
// pkcs11-tool and then found by their CKA_ID, or made by GenerateKeyPair and then listed by
// pkcs11-tool. To check a signature, Verify exports the public key, writes digest and signature to
// files named after the token's label, and runs openssl on them. The tools answer in text with
// their exit status appended, so the tests search that text.
const qelstd::QelArray<unsigned char> kEcP256Params{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

// CKM_RSA_PKCS_PSS and CKM_ECDSA sign a digest made by the caller, so the tests hash here and give
// openssl the same bytes.
qelstd::QelArray<unsigned char> Sha256(const std::string& text)
{
    qelstd::QelArray<unsigned char> digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// The temporary stream is closed, and so flushed, at the end of the statement, before openssl
// opens the file. Binary mode keeps the bytes unchanged.
void WriteFile(const std::string& path, const qelstd::QelArray<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// r || s of a raw ECDSA signature as the DER that openssl checks.
qelstd::QelArray<unsigned char> EcdsaDer(const qelstd::QelArray<unsigned char>& raw)
{
    // PKCS#11 returns r and s with equal lengths, padded with leading zeros, so the middle is the
    // border: 64 bytes split into 32 and 32. DER instead writes each integer in its shortest form.
    const size_t half = raw.size() / 2;
    std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    // ECDSA_SIG_set0 takes ownership of both numbers, so only sig is freed.
    ECDSA_SIG_set0(sig.get(), BN_bin2bn(raw.data(), half, nullptr), BN_bin2bn(raw.data() + half, half, nullptr));
    unsigned char* out = nullptr;
    // Because out is null, the function allocates the buffer itself, which is why it is released
    // with OPENSSL_free after the copy. On failure the length is not positive and the result is
    // empty.
    int length = i2d_ECDSA_SIG(sig.get(), &out);
    qelstd::QelArray<unsigned char> der(out, length > 0 ? length : 0);
    OPENSSL_free(out);
    return der;
}

class SigningSoftHsmTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }

    void SetUp() override
    {
        // Has to come first, since label_ gets its value here and both the file names and the
        // tool's token selection are built from it.
        reader_ = SoftHsmTokens::TestToken(modules_, SoftHsm::kModule, label_);
        files_ = SoftHsm::Folder() + "/" + label_;
        ASSERT_NE(reader_, nullptr);
        card_ = Card(reader_, true, &dialog_);
    }
    void TearDown() override { card_ = Card(); }

    // pkcs11-tool on this test's token: its output, then "rc=" and its exit status.
    std::string Pkcs11Tool(const std::string& arguments)
    {
        // Error text is merged into the output so that a failed check can show it. Searching for
        // rc=0 finds only success, because a status such as 10 is printed as rc=10.
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                            label_ + "' " + arguments + " 2>&1; echo \"rc=$?\"");
    }
    std::string Openssl(const std::string& arguments)
    {
        return SoftHsm::Run("openssl " + arguments + " 2>&1; echo \"rc=$?\"");
    }

    // The private key with that CKA_ID, loaded with its attributes.
    std::unique_ptr<Object> PrivateKeyWithId(unsigned char id)
    {
        EnumAttribute<ObjectClass::Class> privateKey(CKA_CLASS, ObjectClass::Class::PrivateKey);
        ByteArrayAttribute keyId(CKA_ID, qelstd::QelArray<unsigned char>{id});
        // The class is part of the search because the public half of a pair carries the same
        // CKA_ID and would be found too.
        qelstd::QelVector<Object*> found = card_.FindObjects(qelstd::QelVector<const AttributeBase*>{&privateKey, &keyId});
        // Every match is owned at once, so surplus ones are deleted on return. With no match the
        // result is null, which the callers assert against.
        std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
        EXPECT_EQ(owned.size(), 1u);
        return owned.empty() ? nullptr : std::move(owned[0]);
    }

    // openssl pkeyutl -verify with the key's public half as pkcs11-tool reads it.
    std::string Verify(unsigned char id, const qelstd::QelArray<unsigned char>& digest,
                       const qelstd::QelArray<unsigned char>& signature, const std::string& options)
    {
        std::ostringstream hexId;
        // The cast prints the id as a number, since an unsigned char would be written as a
        // character. With the 0 put in front, 7 becomes 07; this suits ids below 16, which have
        // one hex digit.
        hexId << std::hex << int(id);
        std::string read = Pkcs11Tool("--read-object --type pubkey --id 0" + hexId.str() + " -o '" + files_ + ".pub'");
        EXPECT_NE(read.find("rc=0"), std::string::npos) << read;
        // pkeyutl checks a signature against the digest, not the message, so callers pass the hash
        // even where the token did the hashing. The files are overwritten on each call.
        WriteFile(files_ + ".digest", digest);
        WriteFile(files_ + ".sig", signature);
        return Openssl("pkeyutl -verify -pubin -keyform DER -inkey '" + files_ + ".pub' -in '" + files_ +
                       ".digest' -sigfile '" + files_ + ".sig' " + options);
    }

    std::string label_;
    std::string files_;
    ModuleList modules_;
    Reader* reader_ = nullptr;
    // The PIN is widened because the dialog hands out wide strings. Declared before card_, which
    // is given its address, so that it outlives it.
    ScriptedPinDialog dialog_{MultiByte2WideChar(SoftHsm::kPin, "UTF-8")};
    Card card_;
};

} // namespace

// Each line of `pkcs11-tool -M` is one mechanism in the token's order: the
// names we know and the numbers of the unnamed ones match the list, and the
// key sizes match the mechanism's information.
TEST_F(SigningSoftHsmTest, MechanismListIsWhatPkcs11ToolLists)
{
    const std::string listed = Pkcs11Tool("-M");
    ASSERT_NE(listed.find("rc=0"), std::string::npos) << listed;
    const qelstd::QelVector<CK_MECHANISM_TYPE> types = reader_->GetMechanismList();
    const std::map<std::string, CK_MECHANISM_TYPE> names = {
        {"RSA-PKCS-KEY-PAIR-GEN", CKM_RSA_PKCS_KEY_PAIR_GEN}, {"RSA-PKCS", CKM_RSA_PKCS},
        {"RSA-PKCS-PSS", CKM_RSA_PKCS_PSS},     {"SHA256-RSA-PKCS-PSS", CKM_SHA256_RSA_PKCS_PSS},
        {"ECDSA", CKM_ECDSA},                   {"ECDSA-KEY-PAIR-GEN", CKM_EC_KEY_PAIR_GEN},
        {"SHA256", CKM_SHA256},                 {"AES-CBC", CKM_AES_CBC}};
    std::istringstream lines(listed);
    std::string line;
    // A mechanism line begins with two spaces. Group 1 is the name, and groups 3 and 4 are the key
    // sizes if the optional group 2 is there: "keySize={1024,4096}" gives 1024 and 4096. Other
    // lines do not match and are skipped.
    const std::regex entry("^  ([A-Za-z0-9-]+)(, keySize=\\{(\\d+),(\\d+)\\})?.*");
    size_t index = 0;
    unsigned named = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, entry))
            continue;
        // This must stop the test, because types[index] would be read past the end if the tool
        // listed more mechanisms than we did.
        ASSERT_LT(index, types.size()) << line;
        const std::string name = m[1];
        SCOPED_TRACE(line);
        if (name.rfind("mechtype-0x", 0) == 0) {
            // The prefix is 11 characters long, and the rest is the mechanism number in
            // hexadecimal.
            EXPECT_EQ(types[index], std::stoul(name.substr(11), nullptr, 16));
        } else if (names.count(name)) {
            EXPECT_EQ(types[index], names.at(name));
            ++named;
        }
        const MechanismInfo info = reader_->GetMechanismInfo(types[index]);
        EXPECT_EQ(info.type, types[index]);
        if (m[2].matched) {
            EXPECT_EQ(info.minKeySize, std::stoul(m[3]));
            EXPECT_EQ(info.maxKeySize, std::stoul(m[4]));
        } else {
            // The OR is zero only if both sizes are zero, the case in which the tool prints none.
            EXPECT_EQ(info.minKeySize | info.maxKeySize, 0u);
        }
        ++index;
    }
    EXPECT_EQ(index, types.size());
    // Each known name must have turned up, or the comparison by name could pass without having
    // matched anything.
    EXPECT_EQ(named, names.size());
}

TEST_F(SigningSoftHsmTest, PssSignatureOfAToolKeyVerifiesWithOpenssl)
{
    std::string made = Pkcs11Tool(std::string("--login --pin ") + SoftHsm::kPin +
                                  " --keypairgen --key-type rsa:2048 --id 01 --label P --usage-sign");
    ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
    // Login comes before the search, because PKCS#11 hides private objects from a session that is
    // not logged in.
    card_.Login(CKU_USER);
    std::unique_ptr<Object> key = PrivateKeyWithId(1);
    ASSERT_NE(key, nullptr);

    const qelstd::QelArray<unsigned char> digest = Sha256("to be signed");
    MechanismParameterRsaPss pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
    qelstd::QelArray<unsigned char> signature = card_.Sign(CKM_RSA_PKCS_PSS, key.get(), digest, &pss);
    ASSERT_EQ(signature.size(), 256u);
    // The salt length "digest" means as long as the hash, 32 bytes for SHA-256, which matches the
    // 32 given to the PSS parameter.
    const std::string options = "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest -pkeyopt digest:sha256";
    std::string checked = Verify(1, digest, signature, options);
    EXPECT_NE(checked.find("Signature Verified Successfully"), std::string::npos) << checked;
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << checked;

    // One flipped bit must turn the result round, which shows that the check above is able to
    // fail.
    signature[10] ^= 1;
    checked = Verify(1, digest, signature, options);
    EXPECT_EQ(checked.find("rc=0"), std::string::npos) << "a damaged signature fails: " << checked;

    // PKCS#1 with the hash done by the token.
    qelstd::QelArray<unsigned char> data{'t', 'o', ' ', 'b', 'e', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
    // The data spells the same text that was hashed above, so the earlier digest still fits.
    // Without a padding option openssl assumes PKCS#1 v1.5.
    signature = card_.Sign(CKM_SHA256_RSA_PKCS, key.get(), data, nullptr);
    checked = Verify(1, digest, signature, "-pkeyopt digest:sha256");
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << checked;
}

TEST_F(SigningSoftHsmTest, GeneratedEcKeyIsListedAndSignsForOpenssl)
{
    card_.Login(CKU_USER);
    ECPublicKey publicTemplate;
    publicTemplate.Token.SetValue(true);
    publicTemplate.Verify.SetValue(true);
    publicTemplate.Label.SetValue(L"Generated");
    // Both halves get the same id, because Verify finds the public key by the id of the key that
    // signed.
    publicTemplate.Id.SetValue(qelstd::QelArray<unsigned char>{0x07});
    publicTemplate.EcParams.SetValue(kEcP256Params);
    ECPrivateKey privateTemplate;
    privateTemplate.Token.SetValue(true);
    privateTemplate.Private.SetValue(true);
    privateTemplate.Sensitive.SetValue(true);
    privateTemplate.Sign.SetValue(true);
    privateTemplate.Label.SetValue(L"Generated");
    privateTemplate.Id.SetValue(qelstd::QelArray<unsigned char>{0x07});
    Object* newPublic = nullptr;
    Object* newPrivate = nullptr;
    card_.GenerateKeyPair(CKM_EC_KEY_PAIR_GEN, &publicTemplate, &privateTemplate, &newPublic, &newPrivate);
    std::unique_ptr<Object> ownedPublic(newPublic), ownedPrivate(newPrivate);
    auto* key = dynamic_cast<ECPrivateKey*>(newPrivate);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(dynamic_cast<ECPublicKey*>(newPublic), nullptr);
    // The private template was given no curve, so this value was supplied by the token and read
    // back when the new object was loaded.
    EXPECT_EQ(key->EcParams.GetValue(), kEcP256Params);

    std::string listed = Pkcs11Tool(std::string("--login --pin ") + SoftHsm::kPin + " --list-objects");
    EXPECT_NE(listed.find("Private Key Object; EC"), std::string::npos) << listed;
    EXPECT_NE(listed.find("label:      Generated"), std::string::npos) << listed;
    EXPECT_NE(listed.find("ID:         07"), std::string::npos) << listed;
    // Searching from the private key's entry onwards keeps an earlier "sign" in the listing from
    // satisfying the check.
    const size_t privatePart = listed.find("Private Key Object; EC");
    EXPECT_NE(listed.find("sign", privatePart), std::string::npos) << listed;

    const qelstd::QelArray<unsigned char> digest = Sha256("ec data");
    qelstd::QelArray<unsigned char> raw = card_.Sign(CKM_ECDSA, key, digest, nullptr);
    ASSERT_EQ(raw.size(), 64u);
    std::string checked = Verify(7, digest, EcdsaDer(raw), "");
    EXPECT_NE(checked.find("Signature Verified Successfully"), std::string::npos) << checked;
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << checked;
}

TEST_F(SigningSoftHsmTest, AlwaysAuthenticateKeyAsksForThePinAgain)
{
    // The option --always-auth makes the token demand a login of its own for each signature, on
    // top of the session's login.
    std::string made = Pkcs11Tool(std::string("--login --pin ") + SoftHsm::kPin +
                                  " --keypairgen --key-type rsa:2048 --id 02 --label A --usage-sign --always-auth");
    ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
    card_.Login(CKU_USER);
    std::unique_ptr<Object> key = PrivateKeyWithId(2);
    ASSERT_NE(key, nullptr);
    const qelstd::QelArray<unsigned char> data{'t', 'w', 'i', 'c', 'e'};
    qelstd::QelArray<unsigned char> signature = card_.Sign(CKM_SHA256_RSA_PKCS, key.get(), data, nullptr);
    EXPECT_EQ(dialog_.shown.size(), 2u) << "the session's login, then the signature's";
    std::string checked = Verify(2, Sha256("twice"), signature, "-pkeyopt digest:sha256");
    EXPECT_NE(checked.find("rc=0"), std::string::npos) << checked;

    // A wrong PIN for the signature leaves no operation that would refuse
    // the next one.
    ScriptedPinDialog wrong(L"9999");
    card_.SetPINDialog(&wrong);
    EXPECT_THROW(card_.Sign(CKM_SHA256_RSA_PKCS, key.get(), data, nullptr), Exceptions::NotAuthorized);
    // card_ outlives the local dialog, so the fixture's dialog is put back before that one goes
    // out of scope.
    card_.SetPINDialog(&dialog_);
    // PKCS#1 v1.5 signatures are deterministic, so the same key and data must give the same bytes.
    // The session's own login has survived the wrong PIN.
    EXPECT_EQ(card_.Sign(CKM_SHA256_RSA_PKCS, key.get(), data, nullptr), signature);
}
