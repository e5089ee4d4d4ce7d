// The card CSPs of the CryptoAPI stand-in over a softhsm2 token: containers
// are the token's keys by label, each with the key spec its usage gives;
// certificates are written, read and cleared on the token, as pkcs11-tool
// sees them.
#include "testsupport/CardKeyStorage.h"
#include "platform/CardPinPrompt.h"
#include "platform/CertContext.h"
#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

#include "StorageTestSupport.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>


using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kTarnel[] = "TarnelCSP";

class CardCspTest : public ::testing::Test {
protected:
    // The token is made once in the process: the providers keep its module
    // started until the process ends, and a module started once does not
    // see tokens made after it (a repeated run of the cases finds it again).
    static void SetUpTestSuite()
    {
        if (dir != nullptr)
            return;
        dir = new TestSupport::TempDir;
        // The token's folder is made before the handler that removes it
        // is registered, so that it is still known then.
        SoftHsm::Folder();
        std::atexit([] {
            SoftHsm::Remove();
            delete dir;
        });
        SoftHsm::InitToken("csp card");
        // A key that signs and deciphers, and one that only signs.
        const struct {
            const char* label;
            const char* id;
            bool decrypts;
        } kKeys[] = {{"both key", "01", true}, {"sign key", "02", false}};
        for (const auto& key : kKeys)
            SoftHsm::MakeKeyPair("csp card", key.label, key.id, key.decrypts);
        SoftHsm::OnlyVerifies("sign key");
        for (const char* name : {"user", "ca"})
            ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                                                    std::string(name) + ".key", "-subj",
                                                    std::string("/CN=Card ") + name, "-days", "30", "-outform",
                                                    "DER", "-out", std::string(name) + ".der"}));
    }

    void SetUp() override
    {
        const std::string path = SoftHsm::kModule;
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(path));
    }

    static std::vector<std::string> Containers(HCRYPTPROV provider)
    {
        std::vector<std::string> names;
        for (DWORD flags = CRYPT_FIRST;; flags = 0) {
            char name[261] = {};
            DWORD length = sizeof name;
            if (!CryptGetProvParam(provider, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name), &length, flags)) {
                EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
                return names;
            }
            names.push_back(name);
        }
    }

    static std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        DWORD type = 0;
        char name[256];
        DWORD length = sizeof name;
        for (DWORD i = 0; CryptEnumProvidersA(i, nullptr, 0, &type, name, &length); ++i, length = sizeof name)
            names.push_back(name);
        return names;
    }

    static Bytes Certificate(HCRYPTKEY key)
    {
        DWORD size = 0;
        if (!CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0))
            return {};
        Bytes der(size);
        EXPECT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, der.data(), &size, 0));
        return der;
    }

    static std::string Objects(const std::string& options = std::string())
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                            " --token-label 'csp card'" + options + " --list-objects --type cert 2>/dev/null");
    }

    static TestSupport::TempDir* dir;
    storagetest::Sandbox sandbox;
};

TestSupport::TempDir* CardCspTest::dir = nullptr;

TEST_F(CardCspTest, ContainersAreTokenKeysWithTheKeySpecOfTheirUsage)
{
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, kTarnel, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(Containers(provider), (std::vector<std::string>{"both key", "sign key"}));
    CryptReleaseContext(provider, 0);

    // The key of both uses is also the signature key of a container that
    // has none of its own; it stays its exchange key (the extended key
    // spec), so that a caller who opens both specs sees one key.
    const struct {
        const char* container;
        DWORD keySpec;
        bool found;
        DWORD keptAs;
    } kCases[] = {{"both key", AT_KEYEXCHANGE, true, AT_KEYEXCHANGE},
                  {"both key", AT_SIGNATURE, true, AT_KEYEXCHANGE},
                  {"sign key", AT_KEYEXCHANGE, false, 0},
                  {"sign key", AT_SIGNATURE, true, AT_SIGNATURE}};
    for (const auto& c : kCases) {
        for (const char* name : {kTarnel, "Qel Kelvra CSP v1.0"}) {
            ASSERT_TRUE(CryptAcquireContextA(&provider, c.container, name, PROV_RSA_FULL, 0)) << name;
            HCRYPTKEY key = 0;
            EXPECT_EQ(CryptGetUserKey(provider, c.keySpec, &key) != 0, c.found) << c.container << c.keySpec;
            if (!c.found) {
                EXPECT_EQ(GetLastError(), NTE_NO_KEY);
            }
            DWORD bits = 0;
            DWORD size = sizeof bits;
            if (c.found) {
                EXPECT_TRUE(CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0));
                EXPECT_EQ(bits, 1024u);
                DWORD keptAs = 0;
                size = sizeof keptAs;
                EXPECT_TRUE(CryptGetKeyParam(key, KP_KEYSPEC_EXTENDED, reinterpret_cast<BYTE*>(&keptAs), &size, 0));
                EXPECT_EQ(keptAs, c.keptAs) << c.container << c.keySpec;
                CryptDestroyKey(key);
            }
            CryptReleaseContext(provider, 0);
        }
    }
    // A container of one reader opens only in that reader's token.
    EXPECT_TRUE(CryptAcquireContextA(&provider, "\\\\.\\csp card\\both key", kTarnel, PROV_RSA_FULL, 0));
    CryptReleaseContext(provider, 0);
    EXPECT_FALSE(CryptAcquireContextA(&provider, "\\\\.\\other reader\\both key", kTarnel, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_E_UNKNOWN_READER));
    EXPECT_FALSE(CryptAcquireContextA(&provider, "no such key", kTarnel, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEYSET));
    // A container of that name is there already; one key alone is not removed.
    EXPECT_FALSE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);
    EXPECT_FALSE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, 0x04000000u));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_FLAGS));
    EXPECT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, 0));
    CryptReleaseContext(provider, 0);
}

TEST_F(CardCspTest, CertificatesAreWrittenReadAndClearedOnTheToken)
{
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    EXPECT_TRUE(Certificate(key).empty());
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_E_NO_SUCH_CERTIFICATE));
    // Trailing bytes after the certificate are not the caller's certificate.
    Bytes padded = user;
    padded.insert(padded.end(), 16, 0xEE);
    ASSERT_TRUE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, padded.data(), 0));
    EXPECT_EQ(Certificate(key), user);
    EXPECT_NE(Objects().find("label:      both key"), std::string::npos) << Objects();
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    EXPECT_TRUE(Certificate(key).empty());
    EXPECT_EQ(Objects().find("both key"), std::string::npos) << Objects();
    const Bytes junk(64, 0x30);
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, junk.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_DATA));
    CryptDestroyKey(key);

    // A CA certificate goes to the token as one of an authority.
    const Bytes ca = TestSupport::ReadFileBytes(*dir / "ca.der");
    ASSERT_TRUE(CryptSetProvParam(provider, 0x10000005, ca.data(), 0));
    EXPECT_NE(Objects().find("label:      Card ca"), std::string::npos) << Objects();
    CryptReleaseContext(provider, 0);
}

// A PIN set on a context is verified then: a wrong one is refused with the
// card's error and not kept, so nothing is written with it.
TEST_F(CardCspTest, WrongPinIsRefusedWhenSetAndWritesNothing)
{
    storagetest::NoDisplay noDisplay;
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "sign key", kTarnel, PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_SIGNATURE, &key));
    EXPECT_FALSE(CryptSetProvParam(provider, PP_SIGNATURE_PIN, reinterpret_cast<const BYTE*>("9999"), 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_E_INVALID_CHV));
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_W_CANCELLED_BY_USER));
    EXPECT_TRUE(Certificate(key).empty());
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    // The token counted the wrong PIN: its user logs in, for the next case.
    Objects(" --login --pin " + std::string(SoftHsm::kPin));
}

// Once the token counted a wrong PIN it has few tries left: a PIN a caller
// sets is refused untried, and a write asks the user instead.
TEST_F(CardCspTest, WithFewTriesLeftOnlyThePinTheUserTypesIsTried)
{
    storagetest::NoDisplay noDisplay;
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    EXPECT_FALSE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>("9999"), 0));
    EXPECT_FALSE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_E_INVALID_CHV));
    int asked = 0;
    SetCardPinPrompt([&asked](const std::string&, std::string& pin) {
        ++asked;
        pin = SoftHsm::kPin;
        return true;
    });
    EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0)) << std::hex << GetLastError();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Certificate(key), user);
    EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    SetCardPinPrompt(nullptr);
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
}

// A key's certificate the token refuses to replace (here its module
// answers CKR_GENERAL_ERROR to every new certificate, as a token busy with
// another program may) stays on the token: the new one is made before the
// old one goes.
TEST_F(CardCspTest, ACertificateTheTokenDoesNotReplaceStays)
{
    storagetest::NoDisplay noDisplay;
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_LYING_PKCS11));
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    const Bytes other = TestSupport::ReadFileBytes(*dir / "ca.der");
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT));
    ASSERT_TRUE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0)) << std::hex << GetLastError();
    setenv("QEL_LYING_PKCS11", "certificate-failing", 1);
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, other.data(), 0));
    unsetenv("QEL_LYING_PKCS11");
    EXPECT_EQ(Certificate(key), user);
    EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
}

// Two threads of a host, one setting the PIN on fresh contexts, one writing
// the key's certificate on fresh contexts of its own, for 200 rounds: at
// the end of every round the key has the certificate last written, also
// when the token refused the new one (here every second one, as a token
// busy with another session may). Another context's PIN, login and logout
// never make the writer's write fail otherwise. softhsm2 is reached one
// call at a time: its file store, called from two threads at once, now
// and then fails a new object and leaves it half made, and loses objects
// from the process's searches. The two threads' calls still interleave.
TEST_F(CardCspTest, TheKeysCertificateStaysWhileAnotherThreadSetsPins)
{
    storagetest::NoDisplay noDisplay;
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_LYING_PKCS11));
    const Bytes certificates[] = {TestSupport::ReadFileBytes(*dir / "user.der"),
                                  TestSupport::ReadFileBytes(*dir / "ca.der")};
    const auto pinSet = [](HCRYPTPROV provider) {
        return CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0) != 0;
    };
    // One write on a fresh context: whether it was written, its error, the
    // key's certificate after it.
    struct Write {
        bool written = false;
        uint32_t error = 0;
        Bytes read;
    };
    const auto write = [&pinSet](const Bytes* certificate) {
        Write done;
        HCRYPTPROV provider = 0;
        HCRYPTKEY key = 0;
        if (!CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT))
            return done;
        if (pinSet(provider) && CryptGetUserKey(provider, AT_KEYEXCHANGE, &key)) {
            done.written = CryptSetKeyParam(key, KP_CERTIFICATE, certificate ? certificate->data() : nullptr, 0);
            done.error = done.written ? 0 : GetLastError();
            done.read = Certificate(key);
            CryptDestroyKey(key);
        }
        CryptReleaseContext(provider, 0);
        return done;
    };
    ASSERT_TRUE(write(&certificates[0]).written);

    constexpr int kRounds = 200;
    // Both threads start each round together.
    std::mutex mutex;
    std::condition_variable turned;
    int arrived = 0;
    int round = 0;
    const auto nextRound = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        const int current = round;
        if (++arrived == 2) {
            arrived = 0;
            ++round;
            turned.notify_all();
        } else {
            turned.wait(lock, [&] { return round != current; });
        }
    };
    std::vector<Write> writes(kRounds);
    std::vector<bool> pinsSet(kRounds);
    setenv("QEL_LYING_PKCS11", "one-call-at-a-time,certificate-failing-every-second", 1);
    std::thread pins([&] {
        for (int i = 0; i < kRounds; ++i) {
            HCRYPTPROV provider = 0;
            pinsSet[i] = CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT) &&
                         pinSet(provider);
            CryptReleaseContext(provider, 0);
            nextRound();
        }
    });
    // Each round writes the other certificate.
    std::vector<const Bytes*> expected(kRounds + 1, &certificates[0]);
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const Bytes* next = expected[i] == &certificates[0] ? &certificates[1] : &certificates[0];
            writes[i] = write(next);
            expected[i + 1] = writes[i].written ? next : expected[i];
            nextRound();
        }
    });
    pins.join();
    writer.join();
    unsetenv("QEL_LYING_PKCS11");

    int refused = 0;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(pinsSet[i]) << "round " << i;
        const Write& w = writes[i];
        ASSERT_TRUE(w.read == *expected[i + 1])
            << "round " << i << ": " << w.read.size() << " bytes read, written " << w.written;
        if (!w.written) {
            ++refused;
            ASSERT_EQ(w.error, static_cast<uint32_t>(NTE_FAIL)) << "round " << i;
        }
    }
    EXPECT_EQ(refused, kRounds / 2);
    // Once the threads are done, a write is what the token holds.
    const Write last = write(&certificates[0]);
    EXPECT_TRUE(last.written) << std::hex << last.error;
    EXPECT_EQ(last.read, certificates[0]);
    EXPECT_NE(Objects().find("label:      both key"), std::string::npos) << Objects();
    EXPECT_TRUE(write(nullptr).written);
}

// The last context on a token logs its user out as it ends; a context that
// begins meanwhile on another thread is not cut off by that logout: here
// the token's logout waits until a signature begins, and the new
// context's signature still succeeds.
TEST_F(CardCspTest, TheLastContextsLogoutDoesNotCutANewContextsSignature)
{
    storagetest::NoDisplay noDisplay;
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_LYING_PKCS11));
    HCRYPTPROV ending = 0;
    ASSERT_TRUE(CryptAcquireContextA(&ending, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT));
    ASSERT_TRUE(CryptSetProvParam(ending, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    // The context's key is the last to go.
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(ending, AT_KEYEXCHANGE, &key));
    CryptReleaseContext(ending, 0);
    void* lying = dlopen(QEL_LYING_PKCS11, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lying, nullptr);
    const auto waiting = reinterpret_cast<unsigned long (*)()>(dlsym(lying, "QelLyingPkcs11_LogoutsWaiting"));
    ASSERT_NE(waiting, nullptr);
    setenv("QEL_LYING_PKCS11", "logout-waits-for-a-sign", 1);
    std::thread release([key] { CryptDestroyKey(key); });
    for (int i = 0; i < 200 && waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(waiting(), 1u);

    HCRYPTPROV provider = 0;
    EXPECT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT));
    EXPECT_TRUE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("signed"), 6, 0));
    Bytes signature(128);
    DWORD size = static_cast<DWORD>(signature.size());
    EXPECT_TRUE(CryptSignHashA(hash, AT_KEYEXCHANGE, nullptr, 0, signature.data(), &size))
        << std::hex << GetLastError();
    release.join();
    unsetenv("QEL_LYING_PKCS11");
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    dlclose(lying);
}

// A PIN window module that fills the whole buffer, without a NUL, gives a
// PIN of the buffer's length and no byte beyond it.
TEST_F(CardCspTest, APinFillingTheWindowsBufferIsReadWithinIt)
{
    storagetest::NoDisplay noDisplay;
    setenv("DISPLAY", ":none", 1);
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_LYING_PKCS11));
    ASSERT_TRUE(TestSupport::SetCardPinWindowModule(QEL_FULL_PIN_WINDOW));
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(SCARD_E_INVALID_CHV));
    void* lying = dlopen(QEL_LYING_PKCS11, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lying, nullptr);
    const auto pinLength = reinterpret_cast<unsigned long (*)()>(dlsym(lying, "QelLyingPkcs11_LoginPinLength"));
    ASSERT_NE(pinLength, nullptr);
    EXPECT_EQ(pinLength(), 257u);
    dlclose(lying);
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    unsetenv("DISPLAY");
    // The token may have counted the PIN: its user logs in, for the next case.
    Objects(" --login --pin " + std::string(SoftHsm::kPin));
}

// The PIN set on one context logs the token's user in for the process while
// that context lives: a silent context of another caller on the token then
// writes without a PIN of its own; once the first context is gone it may
// not ask.
TEST_F(CardCspTest, APinSetOnAContextServesOtherContextsWhileItLives)
{
    storagetest::NoDisplay noDisplay;
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    HCRYPTPROV holder = 0;
    ASSERT_TRUE(CryptAcquireContextA(&holder, "both key", kTarnel, PROV_RSA_FULL, CRYPT_SILENT));
    ASSERT_TRUE(CryptSetProvParam(holder, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0))
        << std::hex << GetLastError();
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", "Qel Kelvra CSP v1.0", PROV_RSA_FULL, CRYPT_SILENT));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0)) << std::hex << GetLastError();
    EXPECT_EQ(Certificate(key), user);
    CryptReleaseContext(holder, 0);
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    EXPECT_EQ(GetLastError(), 0x80090022u /* NTE_SILENT_CONTEXT */);
    EXPECT_EQ(Certificate(key), user);
    ASSERT_TRUE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
    EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
}

// Without a PIN on the context and without a display for the PIN window,
// nothing is written to the token; a silent context does not ask at all.
// The PIN set on the provider then writes.
TEST_F(CardCspTest, WithoutAPinTheTokenIsNotUsed)
{
    storagetest::NoDisplay noDisplay;
    const Bytes user = TestSupport::ReadFileBytes(*dir / "user.der");
    const struct {
        DWORD flags;
        uint32_t error;
    } kCases[] = {{0, static_cast<uint32_t>(SCARD_W_CANCELLED_BY_USER)},
                  {CRYPT_SILENT, 0x80090022u /* NTE_SILENT_CONTEXT */}};
    for (const auto& c : kCases) {
        HCRYPTPROV provider = 0;
        ASSERT_TRUE(CryptAcquireContextA(&provider, "both key", kTarnel, PROV_RSA_FULL, c.flags));
        HCRYPTKEY key = 0;
        ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
        EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0));
        EXPECT_EQ(GetLastError(), c.error) << c.flags;
        EXPECT_EQ(Objects().find("both key"), std::string::npos) << Objects();
        ASSERT_TRUE(CryptSetProvParam(provider, PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(SoftHsm::kPin), 0));
        EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, user.data(), 0)) << GetLastError();
        EXPECT_EQ(Certificate(key), user);
        ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
        CryptDestroyKey(key);
        CryptReleaseContext(provider, 0);
    }
}

TEST_F(CardCspTest, WithoutModuleTheCardProvidersAreNotThere)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "Pkcs11Module"), ERROR_SUCCESS);
    RegCloseKey(key);
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(CryptAcquireContextA(&provider, nullptr, kTarnel, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Microsoft Base Cryptographic Provider v1.0",
                                                  "Microsoft Enhanced Cryptographic Provider v1.0",
                                                  "Microsoft Enhanced RSA and AES Cryptographic Provider",
                                                  "Microsoft Strong Cryptographic Provider"}));
}

TEST_F(CardCspTest, CardProvidersAreListedAfterTheSoftwareOnes)
{
    const std::vector<std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 4, listed.end()),
              (std::vector<std::string>{"TarnelCSP", "Qel Kelvra CSP v1.0",
                                        "Microsoft Base Smart Card Crypto Provider"}));
}

} // namespace
