// libQelSigner.so as a C host uses it (dlopen, the QelSign_* functions
// only) with a key of the simulated 3.7 card behind a private pcscd, through
// the card CSP over our PKCS#11 module: the host installs nothing, the card
// provider asks for the PIN in its own window on the private X server, where
// it is typed with xdotool; and a host with a CryptoAPI of its own that sets
// the PIN on its own context of the card's provider signs without a window.
// The buffer's attached signature and the file's detached and attached ones
// verify with openssl.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "CardProgramFolder.h"
#include "Pkcs11ToolOutput.h"
#include "platform/CertStore.h"
#include "platform/Registry.h"
#include "RememberedSignatureCert.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/PinWindow.h"
#include "testsupport/Spawn.h"

namespace {

const char kPin[] = "123456";
const char kLabel[] = "Host card key";

using NoArguments = int32_t (*)();
using SetIntFn = int32_t (*)(int32_t);
using IntOut = int32_t (*)(int32_t*);
using SignFn = int32_t (*)(const char*, int32_t, const char*, const char*, char*, int32_t*);
using SignFileFn = int32_t (*)(const char*, const char*, const char*, int32_t, int32_t, int32_t, const char*);

class CardPinHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = CardProgramFolder::Make("qel-signercard");
        ASSERT_FALSE(s_folder.empty());
        ASSERT_TRUE(TestSupport::SetCardPinWindowModule(QEL_CARD_PIN_WINDOW_MODULE));
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        // Our module's settings for the 3.7 card: its keys, and application
        // signature keys.
        const std::string settings = std::string(std::getenv("QEL_PROGRAMDATA")) + "/Qel Tarnel";
        std::filesystem::create_directories(settings);
        TestSupport::WriteText(settings + "/Tarnel.ini",
                               "[Core]\nStarcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
                                   "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
                                   "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") +
                                   "\nProofKeyStarcos37=" + Env("CARDSIM_PROOF_KEY_37") +
                                   "\nProofKeyStarcos37Esign=" + Env("CARDSIM_PROOF_KEY_37_ESIGN") +
                                   "\n[Pkcs11]\nProtectAuthPath=0\nSignatureKeyType=2\n");
        // A key pair the card makes, certified by a root of the test's own.
        Pkcs11Tool(s_folder, {"--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:2048", "--label", kLabel,
                              "--id", "5c01", "--usage-sign", "--usage-decrypt"});
        Pkcs11Tool(s_folder, {"--read-object", "--type", "pubkey", "--id", "5c01", "-o", dir / "card.pub.der"});
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-pubin", "-inform", "DER", "-in", "card.pub.der", "-out",
                                               "card.pub.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                                               "-out", "root.pem", "-subj", "/CN=Card host root", "-days", "30",
                                               "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                               "keyUsage=critical,keyCertSign,cRLSign"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-new", "-subj", "/CN=Card host signer", "-force_pubkey",
                                               "card.pub.pem", "-CA", "root.pem", "-CAkey", "root.key", "-days", "30",
                                               "-out", "card.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", "card.pem", "-outform", "DER", "-out", "card.der"}));
        // The certificate on the card too, so that the card's provider can be
        // made the signer's current one.
        Pkcs11Tool(s_folder, {"--login", "--pin", kPin, "--write-object", dir / "card.der", "--type", "cert", "--id",
                              "5c01", "--label", kLabel});
        // No certificate service is asked when the card's provider is chosen.
        qelwin::HKEY settings_key = nullptr;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_CURRENT_USER, "Software\\Qel\\qelsign", 0, nullptr, 0,
                                          qelwin::KEY_ALL_ACCESS, nullptr, &settings_key, nullptr),
                  0);
        for (const char* url : {"GETCERT4CARD_URL", "GETCERTINFO_QC_URL", "GETCERTINFO_SC_URL"})
            EXPECT_EQ(qelwin::RegSetValueExA(settings_key, url, 0, qelwin::REG_SZ,
                                             reinterpret_cast<const qelwin::BYTE*>(""), 1),
                      0);
        qelwin::RegCloseKey(settings_key);
        // The key's container is the card CSP's; its spec follows the public key's usage.
        const std::string listing = Pkcs11Tool(s_folder, {"-O", "--type", "pubkey", "--id", "5c01"});
        const bool exchange = listing.find("encrypt") != std::string::npos;
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        const auto der = TestSupport::ReadFileBytes(dir / "card.der");
        s_base64 = Base64(dir, "card.der");
        TestSupport::WriteText(dir / "card.b64", s_base64);
        auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
        ASSERT_TRUE(context);
        context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"Host card key", L"TarnelCSP", 1, 0,
                                                         exchange ? qelwin::AT_KEYEXCHANGE : qelwin::AT_SIGNATURE});
        ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        // The signature role's remembered certificate.
        const auto pem = TestSupport::ReadFileBytes(dir / "card.pem");
        RememberSignatureCert(std::string(pem.begin(), pem.end()));
        s_module = dlopen(QEL_SIGNER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << dlerror();
    }

    static std::string Env(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    static std::string Base64(const TestSupport::TempDir& dir, const std::string& file) {
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-A", "-in", file, "-out", file + ".b64"}));
        const auto bytes = TestSupport::ReadFileBytes(dir / (file + ".b64"));
        return std::string(bytes.begin(), bytes.end());
    }

    template <class F>
    static F Fn(const char* name) {
        auto function = reinterpret_cast<F>(dlsym(s_module, name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    // Runs `call` while the PIN is typed into the card provider's window.
    template <class Call>
    static int32_t WithPinTyped(Call call) {
        auto result = std::async(std::launch::async, call);
        EXPECT_TRUE(TestSupport::AnswerPinWindow(kPin)) << "no PIN window";
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return -1;
        return result.get();
    }

    // The plain commands (hexadecimal) the card got after the first `skip`
    // lines of its log; the number of lines in `lines`.
    static std::vector<std::string> CardCommands(size_t skip, size_t* lines = nullptr) {
        std::vector<std::string> commands;
        const auto log = TestSupport::ReadFileBytes(Env("CARDSIM_LOG_1"));
        std::istringstream in(std::string(log.begin(), log.end()));
        std::string line;
        size_t count = 0;
        std::string pending;
        const auto flush = [&] {
            if (pending.size() >= 8)
                commands.push_back(pending);
            pending.clear();
        };
        for (; std::getline(in, line); ++count) {
            if (count < skip)
                continue;
            // A secured command's plain form follows its wire form.
            if (line.rfind("C: ", 0) == 0) {
                flush();
                pending = line.substr(3);
            } else if (line.rfind("SC: ", 0) == 0) {
                pending = line.substr(4);
            }
        }
        flush();
        if (lines != nullptr)
            *lines = count;
        return commands;
    }

    static std::string s_folder;
    static TestSupport::TempDir* s_dir;
    static std::string s_base64;
    static void* s_module;
};

std::string CardPinHost::s_folder;
TestSupport::TempDir* CardPinHost::s_dir = nullptr;
std::string CardPinHost::s_base64;
void* CardPinHost::s_module = nullptr;

TEST_F(CardPinHost, SignsABufferAndAFileWithThePinTypedIntoTheProvidersWindow) {
    ASSERT_NE(s_module, nullptr);
    ASSERT_EQ(Fn<NoArguments>("QelSign_Initialize")(), 0);
    ASSERT_EQ(Fn<SetIntFn>("QelSign_SetCfgLanguageNumber")(2), 0);
    ASSERT_EQ(Fn<SetIntFn>("QelSign_SetCryptFlags")(0x18), 0);
    const TestSupport::TempDir& dir = *s_dir;

    // A buffer, its content inside the signature.
    std::vector<char> text(64 * 1024);
    int32_t size = static_cast<int32_t>(text.size());
    auto sign = Fn<SignFn>("QelSign_Sign");
    ASSERT_EQ(WithPinTyped([&] { return sign("Signed on the card.", 1, nullptr, nullptr, text.data(), &size); }), 0);
    TestSupport::WriteText(dir / "buffer.b64", std::string(text.data()));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-d", "-in", "buffer.b64", "-out", "buffer.p7s"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "buffer.p7s", "-CAfile",
                                           "root.pem", "-out", "buffer.txt"}));
    const auto content = TestSupport::ReadFileBytes(dir / "buffer.txt");
    EXPECT_EQ(std::string(content.begin(), content.end()), "Signed on the card.");

    // A file, detached and attached.
    TestSupport::WriteText(dir / "document.txt", "A document signed on the card.\n");
    auto signFile = Fn<SignFileFn>("QelSign_SignFile");
    for (const int32_t internal : {0, 1}) {
        const std::string out = dir / (internal != 0 ? "attached.p7s" : "detached.p7s");
        ASSERT_EQ(WithPinTyped([&] {
                      return signFile((dir / "document.txt").c_str(), out.c_str(), s_base64.c_str(), internal, 1, 0,
                                      nullptr);
                  }),
                  0)
            << internal;
        std::vector<std::string> verify = {"cms", "-verify", "-inform", "DER", "-in", out, "-CAfile", "root.pem",
                                           "-binary", "-out", "verified.txt"};
        if (internal == 0)
            verify.insert(verify.end(), {"-content", "document.txt"});
        ASSERT_TRUE(TestSupport::OpenSsl(dir, verify)) << internal;
        const auto verified = TestSupport::ReadFileBytes(dir / "verified.txt");
        EXPECT_EQ(std::string(verified.begin(), verified.end()), "A document signed on the card.\n");
    }
    // The next case starts an engine of its own.
    EXPECT_EQ(Fn<NoArguments>("QelSign_UnInitialize")(), 0);
}

// A host without a display and without a PIN: the card provider has no way
// to ask, and the signature ends as cancelled by the user (12).
TEST_F(CardPinHost, WithoutADisplayOrAPinTheSignatureIsCancelled) {
    ASSERT_NE(s_module, nullptr);
    const std::string display = Env("DISPLAY");
    unsetenv("DISPLAY");
    ASSERT_EQ(Fn<NoArguments>("QelSign_Initialize")(), 0);
    ASSERT_EQ(Fn<SetIntFn>("QelSign_SetCryptFlags")(0x18), 0);
    std::vector<char> text(64 * 1024);
    int32_t size = static_cast<int32_t>(text.size());
    size_t mark = 0;
    CardCommands(0, &mark);
    EXPECT_EQ(Fn<SignFn>("QelSign_Sign")("Not signed.", 1, nullptr, nullptr, text.data(), &size), 12);
    // Neither a PIN (a VERIFY with data; one without only reads the PIN's
    // state) nor a private key operation reached the card.
    for (const std::string& command : CardCommands(mark)) {
        const std::string instruction = command.substr(2, 2);
        EXPECT_FALSE(instruction == "20" && command.size() > 8) << "VERIFY " << command;
        EXPECT_NE(instruction, "2A") << "PERFORM SECURITY OPERATION " << command;
        EXPECT_NE(instruction, "88") << "INTERNAL AUTHENTICATE " << command;
    }
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(TestSupport::WindowsTitled("Card PIN"), 0);
    EXPECT_EQ(Fn<NoArguments>("QelSign_UnInitialize")(), 0);
}

// A host that sets the PIN on its own context of the card's provider (our
// CryptoAPI linked into it) and keeps that context: the module's contexts on
// the card find its user logged in, also after the module's own copy of the
// provider has left the card's module, and sign the buffer and the file
// without a window, although a display is there. The host ends without
// QelSign_UnInitialize, exit 0.
TEST_F(CardPinHost, SilentHostSignsWithThePinSetOnItsProvider) {
    const TestSupport::TempDir out;
    TestSupport::WriteText(out / "document.txt", "A document signed on the card without a word.\n");
    const std::string errors = out / "host.err";
    TestSupport::SpawnActions actions;
    actions.Open(2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t host = TestSupport::Spawn({QEL_SIGNER_CARD_SILENT_HOST, QEL_SIGNER_MODULE, out.Path(),
                                           *s_dir / "card.b64", kLabel, kPin},
                                          actions);
    ASSERT_GT(host, 0);
    int status = -1;
    bool window = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         status == -1 && std::chrono::steady_clock::now() < end;) {
        int raw = 0;
        if (waitpid(host, &raw, WNOHANG) == host) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 256 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
            break;
        }
        if (TestSupport::WindowsTitled("Card PIN") > 0) {
            window = true;
            TestSupport::AnswerPinWindow("Escape");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (status == -1) {
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
    }
    EXPECT_FALSE(window) << "the card provider asked for the PIN";
    const auto stderrText = TestSupport::ReadFileBytes(errors);
    // The card's user logs in: the try the wrong PIN took is back.
    Pkcs11Tool(s_folder, {"--login", "--pin", kPin, "--list-objects", "--type", "privkey"});
    ASSERT_EQ(status, 0) << std::string(stderrText.begin(), stderrText.end());

    const TestSupport::TempDir& dir = *s_dir;
    ASSERT_TRUE(TestSupport::OpenSsl(out, {"base64", "-d", "-in", "buffer.b64", "-out", "buffer.p7s"}));
    ASSERT_TRUE(TestSupport::OpenSsl(out, {"cms", "-verify", "-inform", "DER", "-in", "buffer.p7s", "-CAfile",
                                           dir / "root.pem", "-out", "buffer.txt"}));
    const auto content = TestSupport::ReadFileBytes(out / "buffer.txt");
    EXPECT_EQ(std::string(content.begin(), content.end()), "Signed on the card without a word.");
    for (const bool attached : {false, true}) {
        std::vector<std::string> verify = {"cms", "-verify", "-inform", "DER", "-in",
                                           attached ? "attached.p7s" : "detached.p7s", "-CAfile",
                                           dir / "root.pem", "-binary", "-out", "verified.txt"};
        if (!attached)
            verify.insert(verify.end(), {"-content", "document.txt"});
        ASSERT_TRUE(TestSupport::OpenSsl(out, verify)) << attached;
        const auto verified = TestSupport::ReadFileBytes(out / "verified.txt");
        EXPECT_EQ(std::string(verified.begin(), verified.end()), "A document signed on the card without a word.\n");
    }
}

} // namespace
