// Containers of the card CSPs over a softhsm2 token: CRYPT_NEWKEYSET makes
// one, CryptGenKey puts its key pair on the token, labelled as the
// container, which signs on the token, and CRYPT_DELETEKEYSET removes it with
// its certificate, as pkcs11-tool sees the token.
#include "testsupport/CardKeyStorage.h"
#include "platform/CardPinPrompt.h"
#include "platform/CertContext.h"
#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiProvider.h"
#include "platform/CryptoApiSessionKey.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include "StorageTestSupport.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <p11-kit/pkcs11.h>

#include <dlfcn.h>

#include <map>

using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;
// The two provider names reach the same token: the tests open a container made under one name
// through the other.
constexpr char kTarnel[] = "TarnelCSP";
constexpr char kBase[] = "Microsoft Base Smart Card Crypto Provider";
// The error the tests expect where a CRYPT_SILENT context would need a PIN that was not set.
// Signing, key generation and the deletion of a container with objects on the card all give it.
constexpr uint32_t kSilentContext = 0x80090022u;

// The token and `dir` are shared by the whole suite, so what one test leaves on the token the next
// one sees. Each test therefore deletes the containers it makes and leaves "old key" with its two
// objects, which several tests count or open. The sandbox is a plain member and so is made anew
// for each test, before SetUp runs.
class CardKeysetTest : public ::testing::Test {
protected:
    // "old key" is made by the token tools and not by CryptGenKey, so it stands for a key that was
    // on the card before. The certificate gets a key pair of its own from openssl and matches no
    // key on the token; the tests need only its bytes.
    static void SetUpTestSuite()
    {
        dir = new TestSupport::TempDir;
        SoftHsm::InitToken("keyset card");
        SoftHsm::MakeKeyPair("keyset card", "old key", "01");
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "user.key",
                                                "-subj", "/CN=Keyset user", "-days", "30", "-outform", "DER", "-out",
                                                "user.der"}));
    }
    static void TearDownTestSuite()
    {
        SoftHsm::Remove();
        delete dir;
    }

    void SetUp() override { ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(SoftHsm::kModule)); }

    // The token's objects as pkcs11-tool lists them after a login.
    static std::string Objects()
    {
        // pkcs11-tool logs in as a process of its own, so the listing shows what is really on the
        // token and does not depend on the login state of the providers under test. Without
        // --login the private keys would be missing from it. Its stderr is dropped so that
        // messages cannot be taken for objects.
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                            " --token-label 'keyset card' --login --pin " + SoftHsm::kPin +
                            " --list-objects 2>/dev/null");
    }

    // The object listed as `kind` ("Private Key Object") labelled `label`;
    // empty when there is none.
    static std::string Listed(const std::string& objects, const std::string& kind, const std::string& label)
    {
        // A block runs from the kind's name to the next "Object;". The search for that end starts
        // after the kind itself, or it would stop at the object's own heading. The block may still
        // end with the first words of the next heading, such as "Public Key ".
        for (size_t at = objects.find(kind); at != std::string::npos; at = objects.find(kind, at + 1)) {
            const size_t next = objects.find("Object;", at + kind.size());
            const std::string block = objects.substr(at, next == std::string::npos ? std::string::npos : next - at);
            // The newline belongs to the match: without it "old key" would also match a label that
            // merely begins so.
            if (block.find("label:      " + label + "\n") != std::string::npos)
                return block;
        }
        return std::string();
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // The search moves on by one character, so overlapping matches count too: "aa" is found
        // twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    // Gives the context the PIN, so that later calls can log in without asking. The exchange PIN
    // serves signature keys as well: the tests set no other before they generate and use
    // AT_SIGNATURE keys.
    static BOOL SetPin(HCRYPTPROV provider)
    {
        return CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0);
    }

    static TestSupport::TempDir* dir;
    storagetest::Sandbox sandbox;
};

TestSupport::TempDir* CardKeysetTest::dir = nullptr;

// The whole life of a container, on each card CSP and for each key spec: an
// exchange key deciphers and signs, a signature key only signs.
TEST_F(CardKeysetTest, ANewContainerTakesTheCardsKeyAndGoesWithItsCertificate)
{
    storagetest::NoDisplay noDisplay;
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    // `decrypts` tells whether the token should list "decrypt" among the private key's uses. No
    // container name is part of another, since the listing is searched for the bare name further
    // down.
    const struct {
        const char* provider;
        const char* container;
        DWORD keySpec;
        bool decrypts;
    } kCases[] = {{kBase, "base exchange", AT_KEYEXCHANGE, true},
                  {kTarnel, "tarnel exchange", AT_KEYEXCHANGE, true},
                  {kTarnel, "tarnel signature", AT_SIGNATURE, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.container);
        HCRYPTPROV provider = 0;
        ASSERT_TRUE(CryptAcquireContextA(&provider, c.container, c.provider, PROV_RSA_FULL, CRYPT_NEWKEYSET))
            << std::hex << GetLastError();
        HCRYPTKEY key = 0;
        // CRYPT_NEWKEYSET makes only the container; a key exists in it from CryptGenKey on.
        EXPECT_FALSE(CryptGetUserKey(provider, c.keySpec, &key));
        EXPECT_EQ(GetLastError(), NTE_NO_KEY);
        // The empty container is there for other contexts too, once.
        HCRYPTPROV other = 0;
        EXPECT_FALSE(CryptAcquireContextA(&other, c.container, c.provider, PROV_RSA_FULL, CRYPT_NEWKEYSET));
        EXPECT_EQ(GetLastError(), NTE_EXISTS);
        ASSERT_TRUE(CryptAcquireContextA(&other, c.container, c.provider, PROV_RSA_FULL, 0));
        CryptReleaseContext(other, 0);

        ASSERT_TRUE(SetPin(provider));
        // The upper 16 bits of the flags carry the key length in bits, the lower ones the options:
        // 1024 << 16 asks for a 1024-bit key.
        ASSERT_TRUE(CryptGenKey(provider, c.keySpec, (1024u << 16) | CRYPT_USER_PROTECTED, &key))
            << std::hex << GetLastError();
        DWORD bits = 0;
        DWORD size = sizeof bits;
        EXPECT_TRUE(CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0));
        EXPECT_EQ(bits, 1024u);
        HCRYPTKEY second = 0;
        // A container has one key pair for each spec. A second generation for the same spec is
        // refused and does not replace the first pair.
        EXPECT_FALSE(CryptGenKey(provider, c.keySpec, 1024u << 16, &second));
        EXPECT_EQ(GetLastError(), NTE_EXISTS);
        // The card signs with the new key, as its public key verifies.
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("signed"), 6, 0));
        // An RSA signature is as long as the modulus: 1024 bits make 128 bytes.
        Bytes signature(128);
        size = static_cast<DWORD>(signature.size());
        EXPECT_TRUE(CryptSignHashA(hash, c.keySpec, nullptr, 0, signature.data(), &size)) << std::hex << GetLastError();
        CryptDestroyHash(hash);
        // Verification gets a new hash of the same six bytes, so it does not lean on any state the
        // signing left in the first one.
        ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("signed"), 6, 0));
        EXPECT_TRUE(CryptVerifySignatureA(hash, signature.data(), size, key, nullptr, 0)) << std::hex << GetLastError();
        CryptDestroyHash(hash);
        EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0)) << std::hex << GetLastError();
        CryptDestroyKey(key);
        CryptReleaseContext(provider, 0);

        const std::string made = Objects();
        // The three objects are the private key, the public key and the certificate set above,
        // each labelled with the container's name.
        EXPECT_EQ(Count(made, "label:      " + std::string(c.container) + "\n"), 3u) << made;
        const std::string privateKey = Listed(made, "Private Key Object", c.container);
        EXPECT_NE(privateKey.find("sign"), std::string::npos) << made;
        EXPECT_EQ(privateKey.find("decrypt") != std::string::npos, c.decrypts) << made;
        // Another context opens the key, with its certificate.
        ASSERT_TRUE(CryptAcquireContextA(&provider, c.container, kTarnel, PROV_RSA_FULL, CRYPT_SILENT));
        ASSERT_TRUE(CryptGetUserKey(provider, c.keySpec, &key));
        // With no buffer the call only reports the length, which is enough to tell that the
        // certificate is there.
        size = 0;
        EXPECT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0));
        EXPECT_EQ(size, user.size());
        CryptDestroyKey(key);
        CryptReleaseContext(provider, 0);

        // The deletion needs the user logged in: a silent one without a PIN
        // removes nothing; with the PIN set on a context that lives, it goes.
        EXPECT_FALSE(CryptAcquireContextA(&provider, c.container, c.provider, PROV_RSA_FULL,
                                          CRYPT_DELETEKEYSET | CRYPT_SILENT));
        EXPECT_EQ(GetLastError(), kSilentContext);
        EXPECT_EQ(Count(Objects(), c.container), 3u);
        HCRYPTPROV holder = 0;
        // The PIN is set on a context of another container, and the deletion below uses it.
        // `holder` must stay open until the deletion is done, as the call that deletes gives no
        // usable context on which a PIN could be set.
        ASSERT_TRUE(CryptAcquireContextA(&holder, "old key", kTarnel, PROV_RSA_FULL, 0));
        ASSERT_TRUE(SetPin(holder));
        ASSERT_TRUE(CryptAcquireContextA(&provider, c.container, c.provider, PROV_RSA_FULL, CRYPT_DELETEKEYSET))
            << std::hex << GetLastError();
        CryptReleaseContext(holder, 0);
        // The bare name is searched for, without "label:", so no object of any kind may still
        // carry it.
        EXPECT_EQ(Objects().find(c.container), std::string::npos) << Objects();
        EXPECT_FALSE(CryptAcquireContextA(&provider, c.container, c.provider, PROV_RSA_FULL, 0));
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEYSET));
    }
    // The key pair from the suite's setup still has its private and public object: each deletion
    // took only the objects of its own container.
    EXPECT_EQ(Count(Objects(), "label:      old key\n"), 2u) << Objects();
}

// A container with a signature key and an exchange key (which signs as
// well): each spec opens and signs with its own key, whichever the token
// lists first.
TEST_F(CardKeysetTest, EachSpecSignsWithItsOwnKeyOfTheContainer)
{
    storagetest::NoDisplay noDisplay;
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "tarnel pair", kTarnel, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    ASSERT_TRUE(SetPin(provider));
    // `made` keeps the handles from the generation, so that the keys opened later by spec can be
    // compared with them.
    std::map<DWORD, HCRYPTKEY> made;
    for (DWORD keySpec : {AT_SIGNATURE, AT_KEYEXCHANGE})
        ASSERT_TRUE(CryptGenKey(provider, keySpec, 1024u << 16, &made[keySpec])) << std::hex << GetLastError();
    // Exports the public key in two calls, the first for the size. A failure of either gives an
    // empty result.
    const auto blob = [](HCRYPTKEY key) {
        DWORD size = 0;
        Bytes exported;
        if (CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &size)) {
            exported.resize(size);
            if (!CryptExportKey(key, 0, PUBLICKEYBLOB, 0, exported.data(), &size))
                exported.clear();
        }
        return exported;
    };
    // Besides showing two different keys, this guards the comparisons below: had both exports
    // failed, both blobs would be empty and equal, and the test would fail here.
    EXPECT_NE(blob(made[AT_SIGNATURE]), blob(made[AT_KEYEXCHANGE]));
    for (DWORD keySpec : {AT_SIGNATURE, AT_KEYEXCHANGE}) {
        SCOPED_TRACE(keySpec);
        HCRYPTKEY opened = 0;
        ASSERT_TRUE(CryptGetUserKey(provider, keySpec, &opened));
        EXPECT_EQ(blob(opened), blob(made[keySpec]));
        DWORD keptAs = 0;
        DWORD length = sizeof keptAs;
        // The opened key also reports the spec it was generated for, which the equal public key
        // alone would not show.
        EXPECT_TRUE(CryptGetKeyParam(opened, KP_KEYSPEC_EXTENDED, reinterpret_cast<BYTE*>(&keptAs), &length, 0));
        EXPECT_EQ(keptAs, keySpec);
        CryptDestroyKey(opened);
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("signed"), 6, 0));
        Bytes signature(128);
        DWORD size = static_cast<DWORD>(signature.size());
        EXPECT_TRUE(CryptSignHashA(hash, keySpec, nullptr, 0, signature.data(), &size)) << std::hex << GetLastError();
        // The two keys differ, so a signature made with the container's other key would fail to
        // verify here.
        EXPECT_TRUE(CryptVerifySignatureA(hash, signature.data(), size, made[keySpec], nullptr, 0));
        CryptDestroyHash(hash);
    }
    for (const auto& key : made)
        CryptDestroyKey(key.second);
    HCRYPTPROV removed = 0;
    // `provider`, with its PIN set, is released only after the deletion, which therefore needs no
    // prompt. One deletion removes both key pairs.
    EXPECT_TRUE(CryptAcquireContextA(&removed, "tarnel pair", kTarnel, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    CryptReleaseContext(provider, 0);
    EXPECT_EQ(Objects().find("tarnel pair"), std::string::npos) << Objects();
}

// An empty container holds nothing on the card: it goes without a PIN, and
// a key that could not be made leaves it empty.
TEST_F(CardKeysetTest, AnEmptyContainerGoesWithoutAPin)
{
    storagetest::NoDisplay noDisplay;
    HCRYPTPROV provider = 0;
    // Making the container succeeds although the context is silent and has no PIN: nothing is
    // written to the card yet.
    ASSERT_TRUE(CryptAcquireContextA(&provider, "empty", kBase, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_SILENT));
    HCRYPTKEY key = 0;
    // The key pair would have to be written to the card, which needs the login that a silent
    // context without a PIN cannot get.
    EXPECT_FALSE(CryptGenKey(provider, AT_KEYEXCHANGE, 1024u << 16, &key));
    EXPECT_EQ(GetLastError(), kSilentContext);
    CryptReleaseContext(provider, 0);
    EXPECT_EQ(Objects().find("empty"), std::string::npos);
    // The same flags are refused for a container that has a key. Here there is no object to
    // remove, so no login is needed.
    ASSERT_TRUE(CryptAcquireContextA(&provider, "empty", kBase, PROV_RSA_FULL, CRYPT_DELETEKEYSET | CRYPT_SILENT))
        << std::hex << GetLastError();
    EXPECT_FALSE(CryptAcquireContextA(&provider, "empty", kBase, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEYSET));
    // A second deletion finds no container and fails just as opening it does.
    EXPECT_FALSE(CryptAcquireContextA(&provider, "empty", kBase, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEYSET));
}

// Two groups of refusals: acquisitions with a wrong name or wrong flags, then generations with
// flags that cannot be met. Afterwards the token must be as it was before.
TEST_F(CardKeysetTest, RefusedContainerCalls)
{
    storagetest::NoDisplay noDisplay;
    // A name may be led by its reader, as in \\.\reader\container, and the token's label serves as
    // the reader here. "old key" is thus found to exist with and without that prefix, while an
    // unknown reader has an error of its own.
    const struct {
        const char* container;
        DWORD flags;
        uint32_t error;
    } kAcquisitions[] = {
        {"old key", CRYPT_NEWKEYSET, NTE_EXISTS},
        {"\\\\.\\keyset card\\old key", CRYPT_NEWKEYSET, NTE_EXISTS},
        {"\\\\.\\no reader\\new", CRYPT_NEWKEYSET, static_cast<uint32_t>(SCARD_E_UNKNOWN_READER)},
        {"", CRYPT_NEWKEYSET, static_cast<uint32_t>(NTE_BAD_KEYSET)},
        {"new", CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"new", CRYPT_NEWKEYSET | CRYPT_VERIFYCONTEXT, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"old key", 0x04000000u, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"old key", 0x08000000u, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"no such key", CRYPT_DELETEKEYSET, static_cast<uint32_t>(NTE_BAD_KEYSET)},
    };
    for (const auto& c : kAcquisitions) {
        HCRYPTPROV provider = 0;
        EXPECT_FALSE(CryptAcquireContextA(&provider, c.container, kTarnel, PROV_RSA_FULL, c.flags))
            << c.container << " " << c.flags;
        EXPECT_EQ(GetLastError(), c.error) << c.container << " " << c.flags;
    }
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "refused", kTarnel, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    ASSERT_TRUE(SetPin(provider));
    // The first entry differs from a generation that succeeds only by CRYPT_EXPORTABLE, so it is
    // that flag which is refused. The others ask for lengths of 512, 8192 and 1028 bits; the last
    // lies between the other two but is no whole number of bytes.
    const DWORD kGenerations[] = {CRYPT_EXPORTABLE | (1024u << 16), 512u << 16, 8192u << 16, (1024u + 4) << 16};
    for (DWORD flags : kGenerations) {
        HCRYPTKEY key = 0;
        EXPECT_FALSE(CryptGenKey(provider, AT_KEYEXCHANGE, flags, &key)) << std::hex << flags;
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_FLAGS)) << std::hex << flags;
    }
    CryptReleaseContext(provider, 0);
    // The refused generations left nothing on the token, and so the deletion below works without a
    // PIN.
    EXPECT_EQ(Objects().find("refused"), std::string::npos);
    ASSERT_TRUE(CryptAcquireContextA(&provider, "refused", kTarnel, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
    EXPECT_EQ(Count(Objects(), "label:      old key\n"), 2u) << Objects();
}

// A session of the host's own on the token, through the module the
// providers loaded: the token's login lasts while any session of the
// process is open.
class HostSession {
public:
    // Any step that fails leaves `m_session` invalid, which the caller sees through IsOpen.
    // C_Initialize is not called here: the module must already be loaded and initialized by the
    // providers.
    HostSession()
    {
        // RTLD_NOLOAD gives a handle only if the module is loaded already. It is then the same
        // instance the providers use, and so shares their login state.
        m_module = dlopen(SoftHsm::kModule, RTLD_NOW | RTLD_NOLOAD);
        auto get = m_module != nullptr
                       ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(m_module, "C_GetFunctionList"))
                       : nullptr;
        if (get == nullptr || get(&m_functions) != CKR_OK)
            return;
        CK_SLOT_ID slots[16];
        // `count` goes in as the room in the array and comes back as the number of slots. With
        // more than 16 slots the call fails and no session is opened.
        CK_ULONG count = 16;
        if (m_functions->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK)
            return;
        for (CK_ULONG i = 0; i < count; ++i) {
            CK_TOKEN_INFO info = {};
            // A PKCS#11 token label is padded with blanks to its full 32 bytes and has no
            // terminating null, hence the explicit length. The blank at the end of "keyset card "
            // matches that padding, so that a longer label with the same beginning is not taken.
            if (m_functions->C_GetTokenInfo(slots[i], &info) == CKR_OK &&
                std::string(reinterpret_cast<const char*>(info.label), sizeof info.label).rfind("keyset card ", 0) == 0)
                m_functions->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &m_session);
        }
    }
    // The session is closed before the module is let go, since closing it calls into the module.
    // dlclose gives back only the reference taken by the constructor.
    ~HostSession()
    {
        if (m_session != CK_INVALID_HANDLE)
            m_functions->C_CloseSession(m_session);
        if (m_module != nullptr)
            dlclose(m_module);
    }
    // A copy would close the same session and release the same module a second time.
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool IsOpen() const { return m_session != CK_INVALID_HANDLE; }

private:
    void* m_module = nullptr;
    CK_FUNCTION_LIST_PTR m_functions = nullptr;
    // Becomes valid only through C_OpenSession; the destructor and IsOpen both go by it.
    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
};

// 0 when a silent context of "old key" signs, else why not.
uint32_t SilentSignature()
{
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, "old key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT))
        return GetLastError();
    HCRYPTHASH hash = 0;
    Bytes signature(256);
    DWORD size = static_cast<DWORD>(signature.size());
    uint32_t error = 0;
    // The chain stops at the first call that fails. Its error is read at once, before the clean-up
    // calls below can replace it.
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) ||
        !CryptHashData(hash, reinterpret_cast<const BYTE*>("silent"), 6, 0) ||
        !CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, signature.data(), &size))
        error = GetLastError();
    if (hash != 0)
        CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return error;
}

// The login of a CRYPT_DELETEKEYSET, made with the PIN the user gives,
// ends with the deletion: while a session of the host's own keeps the
// token's login, a silent context is refused afterwards as before it.
TEST_F(CardKeysetTest, ADeletionsLoginEndsWithIt)
{
    storagetest::NoDisplay noDisplay;
    SoftHsm::MakeKeyPair("keyset card", "doomed key", "0d");
    // No login is left over from before. The call also comes before HostSession is made, which
    // needs the module to be in use already.
    EXPECT_EQ(SilentSignature(), kSilentContext);
    // `host` stays open to the end of the test. A token's login ends by itself when the process
    // closes its last session, so without this session the last check could pass even if the
    // deletion never logged out.
    HostSession host;
    ASSERT_TRUE(host.IsOpen());
    int asked = 0;
    // The prompt refers to the local `asked`, so it is taken away again before the test ends.
    SetCardPinPrompt([&asked](const std::string&, std::string& pin) {
        ++asked;
        pin = SoftHsm::kPin;
        return true;
    });
    HCRYPTPROV provider = 0;
    EXPECT_TRUE(CryptAcquireContextA(&provider, "doomed key", kTarnel, PROV_RSA_FULL, CRYPT_DELETEKEYSET))
        << std::hex << GetLastError();
    SetCardPinPrompt(nullptr);
    // One question is enough for the whole deletion.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Objects().find("doomed key"), std::string::npos) << Objects();
    // The host's session is still open here, so this refusal shows that the deletion ended its
    // login itself.
    EXPECT_EQ(SilentSignature(), kSilentContext);
}

} // namespace
