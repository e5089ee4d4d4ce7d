// The dialog application object without a display: the answers that the GUI
// switches give without asking, the failures that come before any window,
// and the system certificate dialogs through the scripted double.

#include "RecordingHost.h"
#include "ScriptedCertSysDialogs.h"
#include "ThreeCertificates.h"
#include "pki2/CSPApi.h"
#include "pki2/CertificateMemory.h"
#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"

#include <gtest/gtest.h>

#include <platform/CertStore.h>

#include <cstdlib>
#include <functional>

using namespace QelPKI2Lib;
using namespace PKI2Test;
using Bytes = qelstd::QelArray<unsigned char>;

namespace {

// A default Failure, number 0 and an empty message, stands for a call that threw nothing, so a
// test can compare the number without a separate flag.
struct Failure {
    int number = 0;
    std::wstring message;
};

// Only QelPKI2Exception is turned into a Failure. Any other exception type passes through and
// fails the running test in gtest, so it can't be mistaken for one of the expected numbers.
template <class F>
Failure FailureOf(F&& call)
{
    try {
        call();
    } catch (const QelPKI2Exception& e) {
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    return {};
}

QelPKI2_GUI& Gui()
{
    return QelPKI2_GUI::GetInstance();
}

// Options as the host left them: flags and an empty dictionary (no
// translation file found).
class AppObject : public ::testing::Test {
protected:
    // The flags are saved before a test can call SetFlags, so TearDown can put back what the
    // process had. The dictionary is replaced by an empty one for each test, which the 101
    // failures below depend on.
    void SetUp() override
    {
        GlobalOpts& options = GlobalOpts::GetInstance();
        m_savedFlags = options.m_guiFlags;
        options.m_dictionary = TranslationDictionary();
    }
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags = m_savedFlags; }
    static void SetFlags(uint32_t flags) { GlobalOpts::GetInstance().m_guiFlags = flags; }

private:
    uint32_t m_savedFlags = 0;
};

// The certificates are made once for the suite, while gtest builds a new fixture object, and with
// it a new m_dialogs, for each test. That is why the tests can compare offered, parents and viewed
// with exact contents.
class SystemCertDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = MakeThreeCertificates(); }
    // A fatal failure here skips the test body, so a failed certificate creation is reported as a
    // wrong count and not as an out_of_range thrown by at() in Cert.
    void SetUp() override { ASSERT_EQ(s_certificates.size(), 3u); }
    static const Bytes& Cert(size_t index) { return s_certificates.at(index); }

    ScopedCertSysDialogs m_dialogs;
    static inline std::vector<Bytes> s_certificates;
};

} // namespace

TEST_F(AppObject, SwitchedOffQuestionsAnswerWithoutTextsOrWindow)
{
    std::vector<std::unique_ptr<CardIdentifier>> cards;
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Card A", L"Reader A"));
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Card B", L"Reader B"));

    // The recorder must be in place before the first call on Gui(), because the list of started
    // functions at the end is read from its texts.
    PKI2Test::InstalledRecorder recorder;
    SetFlags(GlobalOpts::NoChooseCardDialog);
    std::unique_ptr<CardIdentifier> first = Gui().CreateChooseCardDialog(cards);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetReaderName(), L"Reader A");
    // The first card is handed over by moving it out of its slot: the caller's vector keeps its
    // size of 2, slot 0 becomes null and slot 1 is untouched. Code that walks the vector
    // afterwards has to expect the null entry.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], nullptr);
    ASSERT_NE(cards[1], nullptr);
    // With nothing to choose from, the answer is a null pointer and not an exception.
    std::vector<std::unique_ptr<CardIdentifier>> none;
    EXPECT_EQ(Gui().CreateChooseCardDialog(none), nullptr);

    // The switches work in opposite directions. Signing is confirmed only when ConfirmSignature is
    // set, so flags of 0 answer true at once; deleting and exporting ask by default and need their
    // No... flag to be silent.
    SetFlags(0);
    EXPECT_TRUE(Gui().CreateSignConfirmMsgBox());
    SetFlags(GlobalOpts::NoDeleteContainerQuestion | GlobalOpts::NoExportKeyQuestion);
    EXPECT_TRUE(Gui().DeleteContainerMsgBox(L"\\\\.\\Reader A\\container"));
    EXPECT_TRUE(Gui().ExportPrivateKeyMsgBox(L"key"));
    // No notice was shown: hiding it does nothing.
    Gui().HidePinPadDialog(1, 1);
    Gui().DeletePinPadDialog();

    // Each matching text has the form prefix, function name, " at ", rest. The substr starts after
    // the prefix and its length is the position of " at " less the prefix length, which leaves the
    // bare name.
    const std::wstring prefix = L"Debug: Start function QelPKI2Lib::QelPKI2_GUI::";
    std::vector<std::wstring> started;
    for (const std::wstring& text : recorder.host.Texts())
        if (text.rfind(prefix, 0) == 0)
            started.push_back(text.substr(prefix.size(), text.find(L" at ") - prefix.size()));
    // CreateChooseCardDialog appears twice because the call with the empty list is traced too.
    // HidePinPadDialog was called as well but leaves no start line, so it is absent here.
    EXPECT_EQ(started, (std::vector<std::wstring>{L"CreateChooseCardDialog", L"CreateChooseCardDialog",
                                                  L"CreateSignConfirmMsgBox", L"DeleteContainerMsgBox",
                                                  L"ExportPrivateKeyMsgBox", L"DeletePinPadDialog"}));
}

TEST_F(AppObject, QuestionsAskedWithoutTextsFailBeforeAnyWindow)
{
    // Each row sets the flags under which its question is really asked: signing needs
    // ConfirmSignature, the other two ask with 0. The std::function member lets lambdas of
    // different types share one array and drops their bool results.
    const struct {
        uint32_t flags;
        std::function<void()> ask;
    } cases[] = {
        {GlobalOpts::ConfirmSignature, [] { Gui().CreateSignConfirmMsgBox(); }},
        {0, [] { Gui().DeleteContainerMsgBox(L"container"); }},
        {0, [] { Gui().ExportPrivateKeyMsgBox(L"key"); }},
    };
    for (const auto& each : cases) {
        SetFlags(each.flags);
        EXPECT_EQ(FailureOf(each.ask).number, 101) << each.flags;
    }
}

TEST_F(AppObject, WithoutDisplayInitializeFails223)
{
    // Both variables go, since a display can be reached through X11 or through Wayland and one
    // left over could let the initialization succeed. The change applies to the whole process and
    // is not undone after this test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const Failure failure = FailureOf([] { QelPKI2_GUI::Initialize(); });
    EXPECT_EQ(failure.number, 223);
    EXPECT_EQ(failure.message, L"Can not initialize wxWidgets library!");
    // A failed Initialize must leave the object uninitialized and not half started.
    EXPECT_FALSE(Gui().IsInitialized());
}

TEST_F(SystemCertDialogs, ChoiceFromListIsTheIndexOfItsFirstOccurrence)
{
    const struct {
        const char* name;
        // Positions in s_certificates, so a repeated number puts the same bytes into the list
        // twice.
        std::vector<size_t> list;
        int choice; // index into the three certificates, -1 nothing
        // A position in list, not in s_certificates: "duplicate later" chooses certificate 2 from
        // {1, 2, 2} and expects 1, where it first occurs.
        int expected;
        // How many certificates the dialog receives, with repeats counted once: {0, 1, 0} offers
        // 2.
        size_t offered;
    } cases[] = {
        {"second of three", {0, 1, 2}, 1, 1, 3},
        {"duplicate", {0, 1, 0}, 0, 0, 2},
        {"duplicate later", {1, 2, 2}, 2, 1, 2},
        {"cancelled", {0, 1, 2}, -1, -1, 3},
        {"empty list", {}, -1, -1, 0},
        // A choice the list cannot hold maps to no index.
        {"not listed", {0, 1}, 2, -1, 2},
    };
    for (const auto& each : cases) {
        qelstd::QelVector<Bytes> list;
        for (size_t index : each.list)
            list.push_back(Cert(index));
        if (each.choice < 0)
            m_dialogs->ChooseNothingNext();
        else
            m_dialogs->ChooseNext(Cert(static_cast<size_t>(each.choice)));
        EXPECT_EQ(Gui().SelectCertSysDialog(list), each.expected) << each.name;
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(m_dialogs->offered.empty());
        EXPECT_EQ(m_dialogs->offered.back().size(), each.offered) << each.name;
    }
    // One entry per row shows that each call opened exactly one dialog, the one with the empty
    // list included, and that this overload passes no parent window.
    EXPECT_EQ(m_dialogs->parents, std::vector<CertSysDialogs::Window>(std::size(cases), nullptr));
}

TEST_F(SystemCertDialogs, ChoiceFromCertificateObjects)
{
    qelstd::QelVector<std::unique_ptr<ICertificate>> list;
    for (size_t index = 0; index < 3; ++index)
        list.push_back(std::make_unique<CertificateMemory>(
            QelCrypt2Lib::X509Certificate(Cert(index).data(), static_cast<int>(Cert(index).size())), nullptr));
    m_dialogs->ChooseNext(Cert(2));
    EXPECT_EQ(Gui().SelectCertSysDialog(list), 2);
    ASSERT_EQ(m_dialogs->offered.size(), 1u);
    EXPECT_EQ(m_dialogs->offered[0].size(), 3u);
}

TEST_F(SystemCertDialogs, ListWithBytesThatAreNoCertificateFails219)
{
    // The valid certificate comes first on purpose: the empty offered list below shows that the
    // whole list is converted before a dialog opens, so one bad entry stops the call.
    qelstd::QelVector<Bytes> list{Cert(0), Bytes{0x30, 0x03, 0x02, 0x01, 0x05}};
    m_dialogs->ChooseNext(Cert(0));
    EXPECT_EQ(FailureOf([&] { Gui().SelectCertSysDialog(list); }).number, 219);
    EXPECT_TRUE(m_dialogs->offered.empty());
}

TEST_F(SystemCertDialogs, ChoiceFromStoreHandsOverTheContextAndParent)
{
    qelwin::HCERTSTORE store = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    ASSERT_NE(store, nullptr);
    CSPApi::CertHandle added = CSPApi::CreateCertContext(Cert(1));
    ASSERT_TRUE(qelwin::CertAddCertificateContextToStore(store, added.get(), qelwin::CERT_STORE_ADD_NEW, nullptr));
    // Only the address matters: it is a non-null value that can be recognized in parents.
    int window = 0;
    m_dialogs->ChooseNext(Cert(1));
    // The returned context belongs to the caller, so it goes straight into a CertHandle that
    // releases it.
    const CSPApi::CertHandle chosen(Gui().SelectCertSysDialog(&window, store));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Bytes(chosen->pbCertEncoded, chosen->cbCertEncoded), Cert(1));
    m_dialogs->ChooseNothingNext();
    EXPECT_EQ(Gui().SelectCertSysDialog(nullptr, store), nullptr);
    EXPECT_EQ(m_dialogs->parents, (std::vector<CertSysDialogs::Window>{&window, nullptr}));
    // The handles added and chosen are released only at the end of the scope, after this call.
    // With flags of 0, closing a store leaves contexts that are still referenced valid.
    qelwin::CertCloseStore(store, 0);
}

TEST_F(SystemCertDialogs, DetailsOfBytesOrContext)
{
    EXPECT_TRUE(Gui().ShowCertSysDialog(Cert(0)));
    // The double now answers false, which shows that ShowCertSysDialog returns the dialog's answer
    // and not a fixed true.
    m_dialogs->viewAnswer = false;
    const CSPApi::CertHandle context = CSPApi::CreateCertContext(Cert(2));
    EXPECT_FALSE(Gui().ShowCertSysDialog(context.get()));
    EXPECT_EQ(m_dialogs->viewed, (std::vector<Bytes>{Cert(0), Cert(2)}));

    // Bytes that are no certificate fail in the context creation, not as a
    // missing context.
    EXPECT_EQ(FailureOf([] { Gui().ShowCertSysDialog(Bytes{0x01, 0x02, 0x03}); }).number, 219);
    // The cast picks the overload that takes a context; a bare nullptr would not say which one is
    // meant.
    const Failure missing = FailureOf([] { Gui().ShowCertSysDialog(qelwin::PCCERT_CONTEXT(nullptr)); });
    EXPECT_EQ(missing.number, 101);
    EXPECT_EQ(missing.message, L"ShowCertSysDialog pCertContext is NULL!");
    EXPECT_EQ(m_dialogs->viewed.size(), 2u);
}

TEST_F(SystemCertDialogs, OperationsTraceTheirQualifiedNames)
{
    PKI2Test::InstalledRecorder recorder;
    qelstd::QelVector<Bytes> list{Cert(0)};
    // No choice was scripted, and the double then chooses nothing, hence -1. The trace must still
    // hold both the start and the exit line.
    EXPECT_EQ(Gui().SelectCertSysDialog(list), -1);
    EXPECT_TRUE(Gui().ShowCertSysDialog(Cert(0)));
    std::vector<std::wstring> traced;
    for (const std::wstring& text : recorder.host.Texts())
        if (text.find(L"function QelPKI2Lib::QelPKI2_GUI::") != std::wstring::npos)
            traced.push_back(text.substr(0, text.find(L" at ")));
    EXPECT_EQ(traced, (std::vector<std::wstring>{
                          L"Debug: Start function QelPKI2Lib::QelPKI2_GUI::SelectCertSysDialog",
                          L"Debug: Exit function QelPKI2Lib::QelPKI2_GUI::SelectCertSysDialog",
                          L"Debug: Start function QelPKI2Lib::QelPKI2_GUI::ShowCertSysDialog",
                          L"Debug: Exit function QelPKI2Lib::QelPKI2_GUI::ShowCertSysDialog",
                      }));
}
