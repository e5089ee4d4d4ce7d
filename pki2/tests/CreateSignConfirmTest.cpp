// "CreateSign" after QelPKI2_Initialize with GUI option 1 on a private X
// server: every signature asks in the library's box first. The box is
// answered through the X server with xdotool, as a user would: Return on its
// OK signs (openssl checks the signature), Escape refuses with 224.
#include "JsonHost.h"
#include "PublicKeyPem.h"

#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2.h"

#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/TestCertificates.h>
#include <testsupport/Xvfb.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <future>

using namespace QelPKI2Lib;

namespace {

// Must be the same provider as the one SetUpTestSuite makes the key in, or CreateSign would look
// for the signer elsewhere.
const char kCsp[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// The library started with GUI option 1 once for the program, on the X
// server of the first environment.
class ConfirmingLibrary : public ::testing::Environment {
public:
    // gtest sets environments up in the order they were added and tears them down in reverse. The
    // X server is added first, so it is there before the library starts and still there when
    // StopDialogs runs.
    void SetUp() override { ASSERT_EQ(QelPKI2_Initialize(GlobalOpts::ConfirmSignature, 0), 0); }
    void TearDown() override
    {
        QelPKI2_Uninitialize();
        // The toolkit's thread must not outlive the program's end.
        StopDialogs();
    }
};

::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(new ConfirmingLibrary);

class CreateSignConfirm : public ::testing::Test {
protected:
    // Prepares one signer for all the tests: a key made in the provider, a certificate issued for
    // its public half, and both joined in the user's store. The data folder is redirected first,
    // so that the key is stored in the temporary directory.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        // The language matters to the tests: SignAnswering finds the box by its English title, and
        // the refusal is checked by its English text.
        ASSERT_EQ(QelPKI2_SetLanguage("en_US"), 0);
        std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(IProvider::WString(
            L"Microsoft Enhanced RSA and AES Cryptographic Provider"));
        ASSERT_TRUE(provider);
        std::shared_ptr<IPrivateKey> key = provider->GenerateKeyRSA(2048, L"confirmed signer", Sign, nullptr);
        ASSERT_TRUE(key);
        const TestSupport::TempDir& dir = *s_dir;
        TestSupport::MakeRoot(dir, "root", "Confirmation Root");
        TestSupport::WriteText(dir / "signer.pub", PublicPem(*key));
        // Only the public key goes to the issuing step; the private key stays with the provider.
        TestSupport::IssueForKey(dir, "signer.pub", "root", "/CN=Confirmed Signer");
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "issued.der", "-out", "signer.pem"}));
        std::unique_ptr<ICertStore> store = provider->GetUserCertStore();
        ASSERT_TRUE(store);
        // The key is passed along with the certificate, so the import can tie the two together for
        // signing.
        store->ImportCertificate(ReadText(dir / "signer.pem").c_str(), ICertStore::TextList(), key.get());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // "CreateSign" on a thread of its own; the box is answered with `key`.
    // False when no box came.
    static bool SignAnswering(const std::string& key, const std::string& data, JsonAnswer& answer)
    {
        Json::Value in;
        in["X509PEM"] = ReadText(*s_dir / "signer.pem");
        in["Data"] = data;
        in["ProviderName"] = kCsp;
        // The call blocks until the box is answered, so it cannot run on this thread.
        // std::launch::async is needed: a deferred call would start only at get(), and no box
        // would come up during the search.
        auto signing = std::async(std::launch::async, [in] { return CallJson("CreateSign", in); });
        // --sync makes xdotool wait for the window, and timeout ends the wait after 20 seconds. No
        // output therefore means that no box came.
        const std::string found = TestSupport::CaptureCommand(
            "timeout 20 xdotool search --sync --onlyvisible --name '^Signature confirmation$' 2>/dev/null");
        const bool shown = !found.empty();
        if (shown) {
            // The search prints one window id per line; the first is used.
            const std::string window = found.substr(0, found.find('\n'));
            // The key goes to whichever window has the focus, so the box is focused first, and
            // --sync waits until it is.
            TestSupport::CaptureCommand("xdotool windowfocus --sync " + window + " key --clearmodifiers " + key +
                                        " 2>&1");
        }
        if (signing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the request did not end after the box";
            return false;
        }
        // The answer is filled in even when no box came, so a caller can still see how the request
        // ended.
        answer = signing.get();
        return shown;
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* CreateSignConfirm::s_dir = nullptr;

TEST_F(CreateSignConfirm, OkOnTheBoxSigns)
{
    JsonAnswer answer;
    ASSERT_TRUE(SignAnswering("Return", "Confirmed data", answer));
    ASSERT_EQ(answer.result, 0) << answer.error;
    const TestSupport::TempDir& dir = *s_dir;
    TestSupport::WriteText(dir / "ok.b64", answer.reply["CmsSignature"].asString() + "\n");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-d", "-in", "ok.b64", "-out", "ok.der"}));
    // The signer's certificate is not given to openssl, so it has to be inside the message and
    // chain to root.crt. The signed data must be in there too, since it is what ends up in ok.out.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "ok.der", "-CAfile", "root.crt",
                                           "-out", "ok.out"}));
    EXPECT_EQ(ReadText(dir / "ok.out"), "Confirmed data");
}

TEST_F(CreateSignConfirm, EscapeOnTheBoxRefusesWith224)
{
    JsonAnswer answer;
    // Requires that the box was shown; otherwise a request that failed for another reason could be
    // taken for a refusal.
    ASSERT_TRUE(SignAnswering("Escape", "Refused data", answer));
    // The call itself returns 1; the number 224 appears only in the error text.
    EXPECT_EQ(answer.result, 1);
    EXPECT_NE(answer.error.find("224"), std::string::npos) << answer.error;
    EXPECT_NE(answer.error.find("User canceled sign operation."), std::string::npos) << answer.error;
    EXPECT_FALSE(answer.reply.isMember("CmsSignature"));
}

} // namespace
