// The dialog application object's windows on a private X server: the system
// certificate selection with its details view, the message boxes, the card
// choice and the PIN-pad notice, driven with synthetic mouse input; the
// screenshots are kept in the build folder. The system certificate windows
// are the card dialogs' own dialogs, the others the library's modal windows.

#include "DialogTestSupport.h"
#include "ThreeCertificates.h"
#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2_GUI.h"

#include <testsupport/ModuleDialogs.h>

#include "pki2/Dialogs.h"

using namespace QelPKI2Lib;
using namespace PKI2Test;
using Bytes = qelstd::QelArray<unsigned char>;

namespace {

// Registered after the X server's environment. GoogleTest sets environments up in the order of
// registration and tears them down in reverse, so the server is there before the dialogs start and
// until they have stopped.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(QelPKI2_GUI::Initialize().IsInitialized()); }
    // The object stays; its thread must not outlive the program's end.
    void TearDown() override { StopDialogs(); }
};

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const app = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

QelPKI2_GUI& Gui()
{
    return QelPKI2_GUI::GetInstance();
}

// The modal window with this title, once it is on the X server too.
wxDialog* WaitForTitled(const wxString& title)
{
    // 250 rounds with pauses of 20 ms allow at least five seconds; after that the result is null
    // and the caller's assertion reports it.
    for (int i = 0; i < 250; ++i) {
        // wx windows belong to the GUI thread, so the search goes through OnGui and hands back
        // just the pointer. Requiring a shown, modal dialog skips one that is still being built.
        wxDialog* found = OnGui([&]() -> wxDialog* {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window);
                    dialog != nullptr && dialog->IsShown() && dialog->IsModal() && dialog->GetTitle() == title)
                    return dialog;
            return nullptr;
        });
        // wx may call a dialog shown before the X server has mapped it, and a click or screenshot
        // at that moment would miss it.
        if (found != nullptr && TestSupport::WindowsTitled(title.utf8_string()) >= 1)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// The pointer may refer to a dialog that has already been deleted. It is therefore compared with
// the live windows first and dereferenced on a match alone.
bool Gone(wxDialog* dialog)
{
    return WaitUntil([&] {
        return OnGui([&] {
            for (wxWindow* window : wxTopLevelWindows)
                if (window == dialog && dialog->IsShown())
                    return false;
            return true;
        });
    });
}

wxListCtrl* ListOf(wxDialog* dialog)
{
    // at(0) throws if the dialog has no list, so a wrong dialog does not lead to a stray pointer.
    return OnGui([&] { return static_cast<wxListCtrl*>(Descendants(dialog, "listCtrl").at(0)); });
}

std::vector<wxString> Column(wxListCtrl* list, int column)
{
    return OnGui([&] {
        std::vector<wxString> texts;
        for (int row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(list->GetItemText(row, column));
        return texts;
    });
}

// A real click on the row that shows `text` in the first column.
void ClickRow(wxListCtrl* list, const wxString& text)
{
    const wxPoint at = OnGui([&] {
        // The rows' window is the tallest one below the column headers.
        wxWindow* rows = list;
        // The list itself is taller than its parts, so the first child replaces it whatever its
        // height; from then on the taller child wins. A list without children serves as its own
        // rows' window.
        for (wxWindow* child : list->GetChildren())
            if (rows == list || child->GetSize().GetHeight() > rows->GetSize().GetHeight())
                rows = child;
        const long wanted = list->FindItem(-1, text);
        // Moves down one pixel at a time until the list reports the wanted row. The click goes 4
        // pixels below that first hit, into the row and away from its edge.
        for (int y = 0; y < rows->GetClientSize().GetHeight(); ++y) {
            int flags = 0;
            if (list->HitTest(wxPoint(20, y), flags) == wanted)
                return rows->ClientToScreen(wxPoint(20, y + 4));
        }
        return wxPoint(-1, -1);
    });
    // The negative point from above means that the row was not found. A fatal assertion in a
    // helper leaves the helper alone; the calling test goes on.
    ASSERT_GE(at.x, 0) << text;
    OnGui([at] {
        wxUIActionSimulator input;
        input.MouseMove(at);
        input.MouseClick();
    });
    // The simulated click arrives as an ordinary event some time later. Waiting for the selection
    // keeps a following button press from overtaking it.
    ASSERT_TRUE(WaitUntil([&] {
        return OnGui([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == list->FindItem(-1, text); });
    })) << text;
}

void Press(wxDialog* dialog, const wxString& button)
{
    wxWindow* found = OnGui([&] { return Labelled(dialog, "button", button); });
    ASSERT_NE(found, nullptr) << button;
    ClickOn(found);
}

// Declared after a pending call's future: a test that stops early closes
// the dialogs it left open, so that the wait for the call ends.
struct DialogsClosedOnExit {
    // Locals are destroyed in reverse order, so this runs before the future's destructor, which
    // blocks until the call returns. After a test that closed its dialogs there is nothing modal
    // left and it does nothing.
    ~DialogsClosedOnExit()
    {
        OnGui([] {
            // Goes through all top-level windows because two dialogs can be open at once, such as
            // the details above the selection.
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
        });
    }
};

bool Screenshot(const std::string& name, const std::string& title)
{
    const fs::path path = Screenshots() / name;
    // The title is checked after the picture is saved, and a failed check repeats both, so the
    // kept file is from a round in which the window was up.
    return WaitUntil([&] { return TestSupport::SaveScreenshot(path.string()) && TestSupport::WindowsTitled(title) >= 1; });
}

// The certificates are made once for the suite and shared by its tests, which refer to them by
// index. The global options are shared as well, so they are set again before each test.
class AppDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = MakeThreeCertificates(); }
    void SetUp() override
    {
        ASSERT_EQ(s_certificates.size(), 3u);
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        // The tests find windows and buttons by their English texts, so the language must be fixed
        // before a dialog opens.
        options.m_dictionary.SetLanguage("en_US");
        // Clears the flag that the message box test sets; the options object outlives the tests.
        options.m_guiFlags = 0;
    }
    static const Bytes& Cert(size_t index) { return s_certificates.at(index); }
    // Copies the certificates in the given order; an index may occur more than once, which the
    // duplicate test uses.
    static qelstd::QelVector<Bytes> List(std::initializer_list<size_t> indexes)
    {
        qelstd::QelVector<Bytes> list;
        for (size_t index : indexes)
            list.push_back(Cert(index));
        return list;
    }

    static inline std::vector<Bytes> s_certificates;
};

} // namespace

TEST_F(AppDialogs, SecondOfThreeCertificatesChosenAfterViewingItsDetails)
{
    const qelstd::QelVector<Bytes> list = List({0, 1, 2});
    // The call returns when its dialog is closed, so it runs on a second thread while this one
    // plays the user.
    auto chosen = std::async(std::launch::async, [&] { return Gui().SelectCertSysDialog(list); });
    const DialogsClosedOnExit chosenGuard;
    wxDialog* dialog = WaitForTitled("Select Certificate");
    ASSERT_NE(dialog, nullptr);
    wxListCtrl* rows = ListOf(dialog);
    std::vector<wxString> names = Column(rows, 0);
    // Sorted before the comparison, so the test does not depend on the order of the rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"First Certificate", "Second Certificate", "Third Certificate"}));
    EXPECT_EQ(Column(rows, 1), Column(rows, 0)); // self-signed

    ClickRow(rows, "Second Certificate");
    EXPECT_TRUE(Screenshot("cert-select.png", "Select Certificate"));

    Press(dialog, "View Certificate");
    wxDialog* details = WaitForTitled("Certificate");
    ASSERT_NE(details, nullptr);
    wxListCtrl* fields = ListOf(details);
    const std::vector<wxString> labels = Column(fields, 0);
    const std::vector<wxString> values = Column(fields, 1);
    const auto subject = std::find(labels.begin(), labels.end(), "Subject");
    ASSERT_NE(subject, labels.end());
    // The value is taken from the row where the label was found, so the position of the field does
    // not matter.
    EXPECT_EQ(values[static_cast<size_t>(subject - labels.begin())], "CN=Second Certificate,O=Qel");
    EXPECT_TRUE(Screenshot("cert-details.png", "Certificate"));
    Press(details, "OK");
    // The details dialog is modal above the selection, which cannot take the next click until it
    // has closed.
    ASSERT_TRUE(Gone(details));

    Press(dialog, "OK");
    // The limited wait turns a call that does not return into a test failure; get() alone would
    // block without end.
    ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(chosen.get(), 1);
}

TEST_F(AppDialogs, DuplicateCertificateChosenGivesItsFirstIndex)
{
    // "Second Certificate" stands at 0 and 2. The dialog lists it once, hence two rows, and the
    // answer is the position in the list passed in, here 0.
    const qelstd::QelVector<Bytes> list = List({1, 0, 1});
    auto chosen = std::async(std::launch::async, [&] { return Gui().SelectCertSysDialog(list); });
    const DialogsClosedOnExit chosenGuard;
    wxDialog* dialog = WaitForTitled("Select Certificate");
    ASSERT_NE(dialog, nullptr);
    wxListCtrl* rows = ListOf(dialog);
    EXPECT_EQ(OnGui([&] { return rows->GetItemCount(); }), 2);
    ClickRow(rows, "Second Certificate");
    Press(dialog, "OK");
    ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(chosen.get(), 0);
}

TEST_F(AppDialogs, EmptyListOrCancelChoosesNothing)
{
    // Two ways lead to -1: confirming with nothing to choose, and cancelling although a row is
    // selected. The click before Cancel shows that a selection alone does not count.
    const struct {
        std::initializer_list<size_t> list;
        const char* button;
    } cases[] = {{{}, "OK"}, {{0, 1, 2}, "Cancel"}};
    for (const auto& each : cases) {
        const qelstd::QelVector<Bytes> list = List(each.list);
        auto chosen = std::async(std::launch::async, [&] { return Gui().SelectCertSysDialog(list); });
        // Declared inside the loop, so each round closes its own dialogs and finishes its own call
        // before the next one starts.
        const DialogsClosedOnExit chosenGuard;
        wxDialog* dialog = WaitForTitled("Select Certificate");
        ASSERT_NE(dialog, nullptr);
        wxListCtrl* rows = ListOf(dialog);
        EXPECT_EQ(OnGui([&] { return rows->GetItemCount(); }), static_cast<int>(list.size()));
        if (!list.empty())
            ClickRow(rows, "Third Certificate");
        Press(dialog, each.button);
        ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(chosen.get(), -1) << each.button;
    }
}

TEST_F(AppDialogs, DetailsDialogOfBytesAnswersTrueWhenClosed)
{
    auto shown = std::async(std::launch::async, [&] { return Gui().ShowCertSysDialog(Cert(2)); });
    const DialogsClosedOnExit shownGuard;
    wxDialog* details = WaitForTitled("Certificate");
    ASSERT_NE(details, nullptr);
    // The second column holds the values; finding this subject shows that the bytes passed in were
    // the ones parsed.
    const std::vector<wxString> values = Column(ListOf(details), 1);
    EXPECT_NE(std::find(values.begin(), values.end(), "CN=Third Certificate,O=Qel"), values.end());
    Press(details, "OK");
    ASSERT_EQ(shown.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(shown.get());
}

TEST_F(AppDialogs, MessageBoxesAskWithTheirTextsAndButtons)
{
    GlobalOpts::GetInstance().m_guiFlags = GlobalOpts::ConfirmSignature;
    // Each case holds the call, the expected title, text and buttons, the button to press and the
    // answer that it must produce. The container case passes a full name with its reader, but the
    // question must show the container part alone.
    const struct {
        std::function<bool()> ask;
        const char* title;
        const char* text;
        std::vector<std::string> buttons;
        const char* answer;
        bool expected;
    } cases[] = {
        {[] { return Gui().CreateSignConfirmMsgBox(); }, "Signature confirmation",
         "Do you really want to sign the data?", {"OK"}, "OK", true},
        {[] { return Gui().DeleteContainerMsgBox(L"\\\\.\\Reader A 00\\container-7"); }, "Delete container",
         "Do you really want to delete the container container-7?", {"Yes", "No"}, "No", false},
        {[] { return Gui().ExportPrivateKeyMsgBox(L"signing key"); }, "Private key export",
         "Do you really want to export the private key signing key?", {"Yes", "No"}, "Yes", true},
    };
    for (const auto& each : cases) {
        auto answered = std::async(std::launch::async, each.ask);
        // Message boxes are found and answered through the test support, not through the wx window
        // list as the dialogs above are.
        const TestSupport::ShownDialog box = TestSupport::WaitForDialog();
        // Checked first, because the text and the buttons are worth comparing only if the window
        // is a message box.
        ASSERT_EQ(box.kind, TestSupport::ShownDialog::MessageBox) << each.title;
        EXPECT_EQ(box.title, each.title);
        EXPECT_EQ(box.text, each.text);
        EXPECT_EQ(box.buttons, each.buttons) << each.title;
        TestSupport::Answer(box, each.answer);
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready) << each.title;
        EXPECT_EQ(answered.get(), each.expected) << each.title;
    }
}

TEST_F(AppDialogs, ChosenCardIsMovedOutOfTheList)
{
    std::vector<std::unique_ptr<CardIdentifier>> cards;
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Card A", L"Reader A 00"));
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Card B", L"Reader B 01"));
    auto chosen = std::async(std::launch::async, [&] { return Gui().CreateChooseCardDialog(cards); });
    const DialogsClosedOnExit chosenGuard;
    wxDialog* dialog = WaitForTitled("Choose a card");
    ASSERT_NE(dialog, nullptr);
    // ClickRow searches the first column, which in this dialog shows the reader; the card name is
    // checked on the result.
    ClickRow(ListOf(dialog), "Reader B 01");
    Press(dialog, "OK");
    ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::unique_ptr<CardIdentifier> card = chosen.get();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetCardName(), L"Card B");
    // The chosen card's slot becomes null while the vector keeps its size, so the other indexes
    // stay valid. Reading the vector here is free of races because the call has ended.
    EXPECT_NE(cards[0], nullptr);
    EXPECT_EQ(cards[1], nullptr);

    // A list holds every card again for the next question.
    cards[1] = std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Card B", L"Reader B 01");
    auto cancelled = std::async(std::launch::async, [&] { return Gui().CreateChooseCardDialog(cards); });

    const DialogsClosedOnExit cancelledGuard;
    dialog = WaitForTitled("Choose a card");
    ASSERT_NE(dialog, nullptr);
    Press(dialog, "Cancel");
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Cancelling returns null and must leave both cards with the caller.
    EXPECT_EQ(cancelled.get(), nullptr);
    EXPECT_NE(cards[0], nullptr);
    EXPECT_NE(cards[1], nullptr);
}

TEST_F(AppDialogs, SecondPinPadNoticeReplacesTheFirst)
{
    // Collects the labels of the shown notice windows, which are recognised by their id. Returning
    // the whole list lets the test see how many there are as well as what they say.
    auto notices = [] {
        return OnGui([] {
            std::vector<wxString> shown;
            for (wxWindow* window : wxTopLevelWindows)
                if (window->GetId() == 1122 && window->IsShown())
                    shown.push_back(static_cast<wxStaticText*>(Descendants(window, "staticText").at(0))->GetLabel());
            return shown;
        });
    };
    // Called directly and not through std::async: the notice is not modal, so the call returns
    // while it stays on the screen.
    Gui().ShowPinPadDialog(1, 1);
    EXPECT_EQ(notices(), std::vector<wxString>{"Enter the PIN on the reader's keypad."});
    Gui().ShowPinPadDialog(2, 2);
    // Comparing with a list of one text shows that the first notice is gone and not merely
    // covered.
    EXPECT_EQ(notices(), std::vector<wxString>{"Change the PUK on the reader's keypad."});
    Gui().HidePinPadDialog(2, 2);
    EXPECT_TRUE(notices().empty());
    // Hiding again with no notice left must simply return.
    Gui().HidePinPadDialog(2, 2);
}
