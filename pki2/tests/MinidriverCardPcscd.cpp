// The minidriver line on a simulated Starcos 3.7 card behind a private
// pcscd, with the authority's minidriver loaded by the test as the host's
// smart-card provider would have loaded it: the card's vendor properties,
// the default signature key type around key generations, requests, the
// key-origin proof beside our PKCS#11 module's, root and partner
// certificates. The minidriver gets the user PIN at its own dialog, which
// the test answers once with "remember"; later logins take the remembered
// PIN. The tests share one card; each runs alone or in any order.
#include "BareProvider.h"
#include "MinidriverCardSteps.h"
#include "MinidriverRootRecord.h"
#include "Pkcs11ToolOutput.h"

#include "pki2/CardIdentifier.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

#include "support/PcscdSession.h"

#include <pkcs11/TarnelPkcs11.h>
#include <testsupport/ModuleDialogs.h>
#include <testsupport/TestCertificates.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <future>

using namespace QelPKI2Lib;

namespace {

namespace fs = std::filesystem;
namespace w = qelwin;
using MinidriverTest::Env;
using MinidriverTest::Folder;

const char kPin[] = "123456";

// The base64 DER of dir/<name>.pem's public key as an RSAPublicKey.
std::string Pkcs1Base64(const std::string& name)
{
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"rsa", "-in", name + ".pem", "-RSAPublicKey_out", "-outform", "DER",
                                                 "-out", name + ".pkcs1"}));
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"base64", "-A", "-in", name + ".pkcs1", "-out", name + ".b64"}));
    std::string text = MinidriverTest::ReadText(Folder() / (name + ".b64"));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One Tarnel.ini for the minidriver and our PKCS#11 module: the minidriver's
// own PIN dialog with remembered PINs, the card's proof keys, and the user
// list's keys that a root certificate added on a 3.7 card needs.
std::string Settings()
{
    fs::create_directories(Folder() / "Qel Tarnel");
    fs::copy_file(QEL_CARDDLG_TEXTS, Folder() / "Qel Tarnel/CardDlgTexts.json", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(TestSupport::GenerateKey(Folder(), "rsa2048", "store"));
    const std::string keyFile = Folder() / "store.key";
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"rsa", "-in", "store.pem", "-traditional", "-outform", "DER", "-out",
                                                 "store.rsa"}));
    EXPECT_TRUE(TestSupport::OpenSsl(Folder(), {"base64", "-A", "-in", "store.rsa", "-out", "store.key"}));
    EXPECT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    return "[Global]\nLogFile=" + MinidriverTest::LogPath() +
           "\nLangID=1033\n[Minidriver]\nLogLevel=4\nUseSystemPinDialog=0\nPinCacheValidity=5\nConfirmCacheUse=0\n"
           "[Core]\nConnectTimeout=10000\nStarcos37StaticMacKey=" + Env("CARDSIM_37_MAC_KEY") +
           "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") + "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") +
           "\nProofKeyStarcos37=" + Env("CARDSIM_PROOF_KEY_37") +
           "\nProofKeyStarcos37Esign=" + Env("CARDSIM_PROOF_KEY_37_ESIGN") +
           "\n[Pkcs11]\nProtectAuthPath=0\nEzqMode=1\n[CACertificates]\nUserPublicKey=" + Pkcs1Base64("store") +
           "\nUserSigningKeyFile=" + keyFile + "\n";
}

[[maybe_unused]] auto* const g_module =
    ::testing::AddGlobalTestEnvironment(new MinidriverTest::ModuleEnvironment(Settings));

// A Windows smart-card provider with the card of the harness's reader.
class CardProvider : public BareProvider {
public:
    CardProvider()
        : BareProvider(CspRsaFull, L"Microsoft Base Smart Card Crypto Provider"), m_card(L"Microsoft Base Smart Card Crypto Provider", L"Tarnel card",
                 CardIdentifier::WString(ToWide(MinidriverTest::ReaderName(1))))
    {
        UseCard(&m_card);
    }

private:
    static std::wstring ToWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    CardIdentifier m_card;
};

TEST(MinidriverCard, VendorPropertiesOfTheCardInUse)
{
    CardProvider provider;
    std::unique_ptr<QelMinidriver> bound;
    const QelPKI2Exception none = Caught([&] {
        bound = std::make_unique<QelMinidriver>(&provider);
        throw QelPKI2Exception(0);
    });
    const std::wstring why = none.ToString();
    ASSERT_TRUE(bound) << std::string(why.begin(), why.end());
    QelMinidriver& minidriver = *bound;

    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");
    minidriver.SetAsDefaultContainer(L"Object");
    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");
    const QelPKI2Exception unknown = Caught([&] { minidriver.SetAsDefaultContainer(L"No such container"); });
    EXPECT_EQ(unknown.GetErrorNumber(), 204);
    EXPECT_EQ(unknown.GetErrorMessage(), L"Set container 'No such container' as windows default with minidriver "
                                         L"option 'Qel Tarnel Minidriver default container' failed!");
    EXPECT_EQ(static_cast<uint32_t>(unknown.GetSystemErrorNum()), 0x80100030u);
    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");

    // The card's only key is an ordinary key-exchange key.
    EXPECT_FALSE(minidriver.IsEsignKey(L"Object"));
    const QelPKI2Exception noIndex = Caught([&] { minidriver.IsEsignKey(L"Nothing"); });
    EXPECT_EQ(noIndex.GetErrorNumber(), 204);
    EXPECT_EQ(noIndex.GetErrorMessage().rfind(L"Failed to get container index for container 'Nothing'", 0), 0u)
        << std::string(noIndex.GetErrorMessage().begin(), noIndex.GetErrorMessage().end());

    // An ordinary key spec leaves the card's key type alone.
    EXPECT_EQ(minidriver.SetDefaultSignatureKeyType(2), 2);
    EXPECT_EQ(minidriver.SetDefaultSignatureKeyType(1), 1);
}

// The library's minidriver bound to the card of the harness's reader.
std::unique_ptr<QelMinidriver> Bind(IProvider& provider)
{
    std::unique_ptr<QelMinidriver> bound;
    const QelPKI2Exception none = Caught([&] {
        bound = std::make_unique<QelMinidriver>(&provider);
        throw QelPKI2Exception(0);
    });
    const std::wstring why = none.ToString();
    EXPECT_TRUE(bound) << std::string(why.begin(), why.end());
    return bound;
}

// A call that must end without a dialog of the minidriver; one that came
// all the same is cancelled so that the call ends.
template <class F>
void WithoutDialog(F&& call)
{
    std::future<void> done = std::async(std::launch::async, std::forward<F>(call));
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits for a dialog";
        TestSupport::Cancel(TestSupport::WaitForDialog());
    }
    done.get();
}

// The user's PIN typed once at the minidriver's own dialog with "remember"
// ticked, so that later logins of any context of the card take it.
void RememberThePin()
{
    static bool remembered = false;
    if (remembered)
        return;
    MinidriverTest::AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    std::future<w::DWORD> call = std::async(std::launch::async, [&t] {
        return t->pfnCardAuthenticateEx(t.Data(), w::ROLE_USER, 0, nullptr, 0, nullptr, nullptr, nullptr);
    });
    const TestSupport::ShownDialog dialog = TestSupport::WaitForDialog();
    ASSERT_EQ(dialog.kind, TestSupport::ShownDialog::PinDialog);
    TestSupport::EnterPins(dialog, {kPin}, {true});
    ASSERT_EQ(call.get(), 0u);
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.Data(), 0x02, 0), 0u);
    remembered = true;
}

// The minidriver's own byte of the default signature key type.
uint8_t KeyTypeByte(w::CARD_DATA* t)
{
    uint8_t value = 0xEE;
    w::DWORD length = 0;
    EXPECT_EQ(t->pfnCardGetProperty(t, u"Qel Tarnel Minidriver default signature key type", &value, 1, &length, 0),
              0u);
    return value;
}

w::DWORD SetKeyTypeByte(w::CARD_DATA* t, uint8_t value)
{
    return t->pfnCardSetProperty(t, u"Qel Tarnel Minidriver default signature key type", &value, 1, 0);
}

// The modulus (most significant byte first) of a container's signature key,
// else of its exchange key.
std::vector<uint8_t> SignatureModulus(w::CARD_DATA* t, uint8_t index)
{
    w::CONTAINER_INFO info{};
    EXPECT_EQ(t->pfnCardGetContainerInfo(t, index, 0, &info), 0u);
    const bool signature = info.pbSigPublicKey != nullptr && info.cbSigPublicKey > 20;
    const uint8_t* blob = signature ? info.pbSigPublicKey : info.pbKeyExPublicKey;
    const w::DWORD size = signature ? info.cbSigPublicKey : info.cbKeyExPublicKey;
    std::vector<uint8_t> modulus;
    if (blob != nullptr && size > 20)
        modulus.assign(blob + 20, blob + size);
    std::reverse(modulus.begin(), modulus.end());
    t->pfnCspFree(info.pbSigPublicKey);
    t->pfnCspFree(info.pbKeyExPublicKey);
    return modulus;
}

// The CKA_TARNEL_PROOF of the private key of this modulus on the card of
// the harness's reader, read through our PKCS#11 module in this process.
QelMinidriver::Bytes Pkcs11Proof(std::vector<uint8_t> modulus)
{
    QelMinidriver::Bytes proof;
    void* module = dlopen(QEL_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (module == nullptr)
        return proof;
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR f = nullptr;
    // The key storage provider of another test may hold the module started.
    const CK_RV started = getList != nullptr && getList(&f) == CKR_OK ? f->C_Initialize(nullptr) : CKR_GENERAL_ERROR;
    if (started != CKR_OK && started != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        ADD_FAILURE() << "the module does not start";
        return proof;
    }
    CK_ULONG count = 0;
    EXPECT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    std::vector<CK_SLOT_ID> slots(count);
    EXPECT_EQ(f->C_GetSlotList(CK_TRUE, slots.data(), &count), CKR_OK);
    CK_SLOT_ID slot = 0;
    bool found = false;
    for (CK_SLOT_ID candidate : slots) {
        CK_SLOT_INFO info;
        if (f->C_GetSlotInfo(candidate, &info) != CKR_OK)
            continue;
        std::string description(reinterpret_cast<const char*>(info.slotDescription), sizeof info.slotDescription);
        description.erase(description.find_last_not_of(' ') + 1);
        if (description == MinidriverTest::ReaderName(1)) {
            slot = candidate;
            found = true;
        }
    }
    EXPECT_TRUE(found) << "no slot of the harness's reader";
    CK_SESSION_HANDLE session = 0;
    if (found && f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) == CKR_OK) {
        CK_UTF8CHAR pin[] = {'1', '2', '3', '4', '5', '6'};
        const CK_RV login = f->C_Login(session, CKU_USER, pin, sizeof pin);
        EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << login;
        CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
        CK_ATTRIBUTE wanted[] = {{CKA_CLASS, &privateKey, sizeof privateKey},
                                 {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())}};
        CK_OBJECT_HANDLE key = 0;
        CK_ULONG keys = 0;
        EXPECT_EQ(f->C_FindObjectsInit(session, wanted, 2), CKR_OK);
        EXPECT_EQ(f->C_FindObjects(session, &key, 1, &keys), CKR_OK);
        f->C_FindObjectsFinal(session);
        EXPECT_EQ(keys, 1u) << "no private key of that modulus";
        if (keys == 1) {
            CK_ATTRIBUTE attribute = {CKA_TARNEL_PROOF, nullptr, 0};
            EXPECT_EQ(f->C_GetAttributeValue(session, key, &attribute, 1), CKR_OK);
            proof.assign(attribute.ulValueLen, 0);
            attribute.pValue = proof.data();
            EXPECT_EQ(f->C_GetAttributeValue(session, key, &attribute, 1), CKR_OK);
            proof.resize(attribute.ulValueLen);
        }
        f->C_Logout(session);
        f->C_CloseSession(session);
    }
    if (started == CKR_OK)
        f->C_Finalize(nullptr);
    return proof;
}

} // namespace

void RememberCardPin()
{
    RememberThePin();
}

void PutRootOnCard(const std::vector<uint8_t>& der)
{
    RememberThePin();
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    ASSERT_TRUE(minidriver);
    WithoutDialog([&] { ImportDerRoot(*minidriver, der); });
}

std::vector<uint8_t> ContainerKeyModulus(const std::u16string& container)
{
    MinidriverTest::AcquiredTable t;
    EXPECT_EQ(t.code, 0u);
    const std::vector<uint8_t> map = MinidriverTest::ReadFile(t.Data(), "mscp", "cmapfile").content;
    for (size_t i = 0; i + sizeof(w::CONTAINER_MAP_RECORD) <= map.size(); i += sizeof(w::CONTAINER_MAP_RECORD)) {
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.data() + i, sizeof record);
        record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
        if ((record.bFlags & w::CONTAINER_MAP_VALID_CONTAINER) != 0 && std::u16string(record.wszGuid) == container)
            return SignatureModulus(t.Data(), static_cast<uint8_t>(i / sizeof record));
    }
    return {};
}

std::shared_ptr<void> HoldCardContext()
{
    auto table = std::make_shared<MinidriverTest::AcquiredTable>();
    EXPECT_EQ(table->code, 0u);
    return table;
}

void RemoveContainer(const std::u16string& container)
{
    MinidriverTest::AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    std::vector<uint8_t> map = MinidriverTest::ReadFile(t.Data(), "mscp", "cmapfile").content;
    for (size_t i = 0; i + sizeof(w::CONTAINER_MAP_RECORD) <= map.size(); i += sizeof(w::CONTAINER_MAP_RECORD)) {
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.data() + i, sizeof record);
        record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
        if ((record.bFlags & w::CONTAINER_MAP_VALID_CONTAINER) == 0 || std::u16string(record.wszGuid) != container)
            continue;
        std::string pin = kPin;
        ASSERT_EQ(t->pfnCardAuthenticateEx(t.Data(), w::ROLE_USER, 0, reinterpret_cast<w::PBYTE>(pin.data()),
                                           static_cast<w::DWORD>(pin.size()), nullptr, nullptr, nullptr),
                  0u);
        EXPECT_EQ(t->pfnCardDeleteContainer(t.Data(), static_cast<uint8_t>(i / sizeof record), 0), 0u);
        map[i + offsetof(w::CONTAINER_MAP_RECORD, bFlags)] = 0;
        char directory[] = "mscp";
        char file[] = "cmapfile";
        EXPECT_EQ(t->pfnCardWriteFile(t.Data(), directory, file, 0, map.data(), static_cast<w::DWORD>(map.size())), 0u);
        EXPECT_EQ(t->pfnCardDeauthenticateEx(t.Data(), 0x02, 0), 0u);
        return;
    }
    ADD_FAILURE() << "no container of that name";
}

size_t MinidriverPinRequests()
{
    return MinidriverTest::LogCount("PIN not cached, showing dialog");
}

size_t MinidriverLogCount(const std::string& text)
{
    return MinidriverTest::LogCount(text);
}

std::vector<uint8_t> StoredRequest(const std::wstring& container)
{
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    if (!minidriver)
        return {};
    try {
        const qelstd::QelBasicString<char> request = minidriver->ExportRequest(container);
        return std::vector<uint8_t>(request.begin(), request.end());
    } catch (const QelPKI2Exception&) {
        return {};
    }
}

namespace {

TEST(MinidriverCard, SignatureKeyTypeAroundKeyGenerations)
{
    RememberThePin();
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    ASSERT_TRUE(minidriver);
    MinidriverTest::AcquiredTable t;
    ASSERT_EQ(t.code, 0u);
    // The remembered PIN: no dialog.
    w::DWORD authenticated = 1;
    WithoutDialog([&] {
        authenticated = t->pfnCardAuthenticateEx(t.Data(), w::ROLE_USER, 0, nullptr, 0, nullptr, nullptr, nullptr);
    });
    ASSERT_EQ(authenticated, 0u);

    // The minidriver asks at each generation: the guard brings that back
    // after a qualified key, which the card marks as eSign.
    ASSERT_EQ(SetKeyTypeByte(t.Data(), 0), 0u);
    EXPECT_EQ(minidriver->GetDefaultSignatureKeyType(), QelTarnelMinidriver::kAskEachTime);
    const uint8_t index = static_cast<uint8_t>(MinidriverTest::ReadFile(t.Data(), "mscp", "cmapfile").content.size() /
                                               sizeof(w::CONTAINER_MAP_RECORD));
    ASSERT_EQ(MinidriverTest::AddMapRecord(t.Data(), u"Qualified", 2048), 0u);
    {
        DefaultSignatureKeyTypeGuard guard(6, minidriver.get());
        EXPECT_EQ(guard.GetKeySpecToUse(), 2);
        EXPECT_EQ(minidriver->GetDefaultSignatureKeyType(), 1);
        EXPECT_EQ(KeyTypeByte(t.Data()), 2) << "the minidriver's qualified key";
        ASSERT_EQ(t->pfnCardCreateContainerEx(t.Data(), index, 1, w::AT_SIGNATURE, 2048, nullptr, w::ROLE_USER), 0u);
    }
    EXPECT_EQ(KeyTypeByte(t.Data()), 0);
    EXPECT_EQ(minidriver->GetDefaultSignatureKeyType(), QelTarnelMinidriver::kAskEachTime);
    EXPECT_TRUE(minidriver->IsEsignKey(L"Qualified"));
    EXPECT_FALSE(minidriver->IsEsignKey(L"Object"));

    // The card proves that it made the key, as our PKCS#11 module says.
    const QelMinidriver::Bytes proof = minidriver->GetAttributeSmartCardInfo(L"Qualified");
    ASSERT_FALSE(proof.empty());
    EXPECT_EQ(proof, Pkcs11Proof(SignatureModulus(t.Data(), index)));

    // The application key set by key spec, then a qualified generation that
    // fails: the application key is back.
    EXPECT_EQ(minidriver->SetDefaultSignatureKeyType(10), 2);
    EXPECT_EQ(KeyTypeByte(t.Data()), 1);
    EXPECT_EQ(minidriver->GetDefaultSignatureKeyType(), 0);
    EXPECT_EQ(minidriver->GetDefaultSignatureKeyTypeAsWinKeySpec(), 10);
    {
        DefaultSignatureKeyTypeGuard guard(6, minidriver.get());
        EXPECT_EQ(minidriver->GetDefaultSignatureKeyTypeAsWinKeySpec(), 6);
        EXPECT_NE(t->pfnCardCreateContainerEx(t.Data(), index, 1, w::AT_SIGNATURE, 1000, nullptr, w::ROLE_USER), 0u);
    }
    EXPECT_EQ(minidriver->GetDefaultSignatureKeyType(), 0);
    EXPECT_EQ(KeyTypeByte(t.Data()), 1);

    EXPECT_EQ(t->pfnCardDeleteContainer(t.Data(), index, 0), 0u);
    ASSERT_EQ(SetKeyTypeByte(t.Data(), 0), 0u);
    EXPECT_EQ(t->pfnCardDeauthenticateEx(t.Data(), 0x02, 0), 0u);
}

TEST(MinidriverCard, RequestStoredExportedAndDeleted)
{
    RememberThePin();
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    ASSERT_TRUE(minidriver);
    ASSERT_TRUE(TestSupport::GenerateKey(Folder(), "rsa2048", "request"));
    ASSERT_TRUE(TestSupport::OpenSsl(Folder(), {"req", "-new", "-key", "request.pem", "-subj", "/CN=Card request",
                                                 "-outform", "DER", "-out", "request.der"}));
    const std::vector<uint8_t> der = TestSupport::ReadFileBytes(Folder() / "request.der");
    const QelMinidriver::Bytes request(der.begin(), der.end());

    minidriver->ImportRequest(request, L"Object");
    const qelstd::QelBasicString<char> exported = minidriver->ExportRequest(L"Object");
    EXPECT_EQ(std::vector<uint8_t>(exported.begin(), exported.end()), der);
    // The deletion logs in with the remembered PIN and out again.
    const size_t logins = MinidriverTest::LogCount("Cached PIN OK, using it");
    WithoutDialog([&] { minidriver->DeleteRequest(L"Object"); });
    EXPECT_EQ(MinidriverTest::LogCount("Cached PIN OK, using it"), logins + 1);
    const QelPKI2Exception gone = Caught([&] { minidriver->ExportRequest(L"Object"); });
    EXPECT_EQ(gone.GetErrorNumber(), 204);
    EXPECT_EQ(gone.GetErrorMessage(), L"MiniDriver GetContainerProperty with minidriver option 'Qel Tarnel Minidriver "
                                      L"cert request' failed!");
}

// The subjects of the certificate objects pkcs11-tool lists on the card.
std::vector<std::string> CardCertificates()
{
    return Fields(Pkcs11Tool(Folder().Path(), {"-O", "--type", "cert"}), "subject");
}

bool Listed(const std::vector<std::string>& subjects, const std::string& commonName)
{
    return std::any_of(subjects.begin(), subjects.end(),
                       [&](const std::string& subject) { return subject.find("CN=" + commonName) != std::string::npos; });
}

TEST(MinidriverCard, RootAndPartnerCertificates)
{
    RememberThePin();
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    ASSERT_TRUE(minidriver);
    const std::vector<uint8_t> rootDer = TestSupport::MakeRoot(Folder(), "pkiroot", "PKI Library Root");

    // A root as DER: the import logs in with the remembered PIN.
    WithoutDialog([&] { ImportDerRoot(*minidriver, rootDer); });
    EXPECT_TRUE(Listed(CardCertificates(), "PKI Library Root"));

    // A certificate of the card's key whose root the card lacks.
    TestSupport::MakeRoot(Folder(), "stranger", "Stranger Root");
    ASSERT_TRUE(TestSupport::GenerateKey(Folder(), "rsa2048", "leaf"));
    ASSERT_TRUE(TestSupport::OpenSsl(Folder(), {"pkey", "-in", "leaf.pem", "-pubout", "-out", "leaf.pub"}));
    const std::vector<uint8_t> orphan =
        TestSupport::IssueForKey(Folder(), "leaf.pub", "stranger", "/CN=Issued by a stranger");
    const QelPKI2Exception noRoot =
        Caught([&] { minidriver->ImportCert(L"Object", QelMinidriver::Bytes(orphan.begin(), orphan.end()), 0); });
    EXPECT_EQ(noRoot.GetErrorNumber(), 221);
    EXPECT_EQ(noRoot.GetErrorMessage(), L"Can not import certificate! Need root certificate!");
    EXPECT_EQ(noRoot.GetSystemErrorNum(), 1168);

    // A partner certificate: imported, listed, deleted (logged in).
    const std::vector<uint8_t> partnerDer = TestSupport::MakeRoot(Folder(), "partner", "Card Partner");
    const QelMinidriver::Bytes partner(partnerDer.begin(), partnerDer.end());
    auto partners = [&] {
        std::vector<std::vector<uint8_t>> all;
        for (const std::unique_ptr<ICertificate>& certificate : minidriver->GetPartnerCerts()) {
            const qelstd::QelArray<unsigned char> bytes = certificate->Export();
            all.emplace_back(bytes.begin(), bytes.end());
        }
        return all;
    };
    const size_t before = partners().size();
    minidriver->ImportPartnerCert(partner);
    std::vector<std::vector<uint8_t>> listed = partners();
    EXPECT_EQ(listed.size(), before + 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), partnerDer), listed.end());
    const size_t logins = MinidriverTest::LogCount("Cached PIN OK, using it");
    WithoutDialog([&] { minidriver->DeletePartnerCert(partner); });
    listed = partners();
    EXPECT_EQ(listed.size(), before);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), partnerDer), listed.end());

    // The root deleted in the login guard too.
    WithoutDialog([&] { minidriver->DeleteRootCertificate(QelMinidriver::Bytes(rootDer.begin(), rootDer.end())); });
    EXPECT_EQ(MinidriverTest::LogCount("Cached PIN OK, using it"), logins + 2);
    EXPECT_FALSE(Listed(CardCertificates(), "PKI Library Root"));
}

// A certificate the module writes after the minidriver has read the card
// (the module replaces the key's certificate): the minidriver's next
// certificate for the key replaces that one, never adds a second beside it.
TEST(MinidriverCard, ACertificateOfTheModuleIsReplacedNotJoined)
{
    RememberThePin();
    CardProvider provider;
    std::unique_ptr<QelMinidriver> minidriver = Bind(provider);
    ASSERT_TRUE(minidriver);
    const std::vector<uint8_t> rootDer = TestSupport::MakeRoot(Folder(), "fresh", "Fresh Lists Root");
    WithoutDialog([&] { ImportDerRoot(*minidriver, rootDer); }); // the minidriver reads the card's lists
    const std::string id = KeyId(Folder().Path(), "Key pair #1", kPin);
    const std::vector<uint8_t> original = TokenCertificate(Folder().Path(), id);
    ASSERT_FALSE(original.empty());
    TestSupport::WriteFile(Folder() / "original.der", original);
    // The certificate's key as a public key file.
    ASSERT_TRUE(TestSupport::OpenSsl(Folder(), {"x509", "-inform", "DER", "-in", "original.der", "-pubkey", "-noout",
                                                "-out", "object.pub"}));
    const std::vector<uint8_t> byModule =
        TestSupport::IssueForKey(Folder(), "object.pub", "fresh", "/CN=Written by the module");
    TestSupport::WriteFile(Folder() / "module.der", byModule);
    Pkcs11Tool(Folder().Path(), {"--login", "--pin", kPin, "--write-object", Folder() / "module.der", "--type", "cert",
                                 "--id", id, "--label", "module"});
    ASSERT_EQ(TokenCertificate(Folder().Path(), id), byModule) << "the module replaced the key's certificate";

    const std::vector<uint8_t> byMinidriver =
        TestSupport::IssueForKey(Folder(), "object.pub", "fresh", "/CN=Written by the minidriver");
    WithoutDialog([&] {
        minidriver->ImportCert(L"Object", QelMinidriver::Bytes(byMinidriver.begin(), byMinidriver.end()), 0);
    });
    const std::vector<std::string> subjects = CardCertificates();
    EXPECT_TRUE(Listed(subjects, "Written by the minidriver"));
    EXPECT_FALSE(Listed(subjects, "Written by the module")) << "a second certificate beside the first";
    EXPECT_EQ(TokenCertificate(Folder().Path(), id), byMinidriver);

    // The tests after this one take the key's certificate as they find it;
    // the authority goes again.
    const QelPKI2Exception removed = Caught([&] {
        WithoutDialog([&] { minidriver->DeleteRootCertificate(QelMinidriver::Bytes(rootDer.begin(), rootDer.end())); });
        throw QelPKI2Exception(0);
    });
    EXPECT_EQ(removed.GetErrorNumber(), 0) << std::string(removed.ToString().begin(), removed.ToString().end());
}

} // namespace
