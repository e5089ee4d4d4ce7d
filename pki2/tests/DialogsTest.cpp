// The library's dialogs on a private X server, driven with synthetic mouse
// and keyboard input; screenshots are kept in the build folder. The toolkit
// runs for the whole program: it is not made to start twice in a process.

#include "DialogTestSupport.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"

using namespace QelPKI2Lib;
using namespace PKI2Test;

namespace {

class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(StartDialogs()); }
    void TearDown() override { StopDialogs(); }
};

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const dialogs = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

class PkiDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        options.m_dictionary.SetLanguage("en_US");
    }
};

std::vector<std::unique_ptr<CardIdentifier>> ThreeCards()
{
    std::vector<std::unique_ptr<CardIdentifier>> cards;
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Qel Starcos 3", L"Reader A 00"));
    cards.push_back(std::make_unique<CardIdentifier>(L"Qel PKCS#11", L"Qel Starcos 3.7 eSign", L"Reader B 01"));
    cards.push_back(std::make_unique<CardIdentifier>(L"Other", L"G&D Starcos 3.0", L"Reader C 02"));
    return cards;
}

} // namespace

TEST_F(PkiDialogs, PukOnTheKeypadTypingChangesNothingEscapeCancels)
{
    auto pin = std::async(std::launch::async, [] { return ShowPinDialog(0, "PUK"); });
    wxModalWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnGui([&] { return dialog->GetTitle(); }), "Enter PUK");
    EXPECT_NE(OnGui([&] { return Labelled(dialog, "staticText", "PUK:"); }), nullptr);

    for (const char* key : {"1", "2", "<<<", "3"}) {
        wxWindow* button = OnGui([&] { return Labelled(dialog, "button", key); });
        ASSERT_NE(button, nullptr) << key;
        const size_t before = FieldValue(dialog).length();
        ClickOn(button);
        ASSERT_TRUE(WaitUntil([&] { return FieldValue(dialog).length() != before; })) << key;
    }
    EXPECT_EQ(FieldValue(dialog), "13");

    // The keyboard cannot change the field.
    wxWindow* field = OnGui([&] { return Descendants(dialog, "text").at(0); });
    ClickOn(field);
    Key(field, '7');
    Key(field, WXK_BACK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(FieldValue(dialog), "13");
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "pin-dialog-puk.png").string()));

    ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
    ASSERT_EQ(pin.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(pin.get(), L"13");

    auto cancelled = std::async(std::launch::async, [] { return ShowPinDialog(0, "PIN"); });
    dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "5"); }));
    ASSERT_TRUE(WaitUntil([&] { return FieldValue(dialog) == "5"; }));
    Key(dialog, WXK_ESCAPE);
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), L"");
}

TEST_F(PkiDialogs, ChooseCardRowTwoOrEscape)
{
    auto cards = ThreeCards();
    int selected = -5;
    auto chosen = std::async(std::launch::async, [&] { return ShowChooseCard(cards, selected); });
    wxModalWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnGui([&] { return dialog->GetTitle(); }), "Choose a card");
    OnGui([&] {
        auto* list = static_cast<wxListCtrl*>(Descendants(dialog, "listCtrl").at(0));
        EXPECT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(1, 0), "Reader B 01");
        EXPECT_EQ(list->GetItemText(1, 1), "Qel Starcos 3.7 eSign");
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    });
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "choose-card.png").string()));
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
    ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(chosen.get(), 1);
    EXPECT_EQ(selected, 1);

    auto escaped = std::async(std::launch::async, [&] { return ShowChooseCard(cards, selected); });
    dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    Key(dialog, WXK_ESCAPE);
    ASSERT_EQ(escaped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(escaped.get(), 0);
}

TEST_F(PkiDialogs, PinPadNoticeStaysUntilHidden)
{
    PinPadNotice notice;
    notice.Show("PIN", false);
    wxModalWindow* dialog = OnGui(ShownDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnGui([&] { return dialog->GetId(); }), 1122);
    EXPECT_NE(OnGui([&] { return Labelled(dialog, "staticText", "Enter the PIN on the reader's keypad."); }),
              nullptr);
    const fs::path shot = Screenshots() / "pinpad-notice.png";
    bool drawn = false;
    for (int i = 0; i < 50 && !drawn; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        drawn = TestSupport::SaveScreenshot(shot.string()) && TestSupport::WindowsTitled("Enter PIN") >= 1 &&
                TestSupport::MeanBrightness(shot.string(), 412, 354, 200, 60) > 0.6;
    }
    EXPECT_TRUE(drawn) << "notice not on the screen";
    notice.Hide();
    EXPECT_EQ(OnGui(ShownDialog), nullptr);
}

TEST_F(PkiDialogs, CheckBoxRowsToggleAndDisabledRowsStay)
{
    ListBoxCheckBoxes* list = OnGui([] {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Check boxes", wxPoint(100, 100), wxSize(400, 300));
        auto* boxes = new ListBoxCheckBoxes(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxLC_REPORT);
        boxes->AddColumn(L"Object", 300);
        for (int row = 0; row < 4; ++row) {
            boxes->AddRow({L"row " + std::to_wstring(row)});
            boxes->SetRowImage(row, row);
        }
        frame->Show();
        return boxes;
    });
    auto rowPoint = [&](int row) { return RowPoint(list, row); };
    auto click = [&](wxPoint at) {
        OnGui([at] {
            wxUIActionSimulator input;
            input.MouseMove(at);
            input.MouseClick();
        });
    };
    ASSERT_TRUE(WaitUntil([&] { return rowPoint(3).x >= 0; }));
    const int expected[] = {ListBoxCheckBoxes::Checked, ListBoxCheckBoxes::Unchecked, ListBoxCheckBoxes::Disabled,
                            ListBoxCheckBoxes::DisabledChecked};
    for (int row = 0; row < 4; ++row) {
        click(rowPoint(row));
        if (row < 2) {
            ASSERT_TRUE(WaitUntil([&] { return OnGui([&] { return list->GetRowImage(row); }) == expected[row]; }))
                << row;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(OnGui([&] { return list->GetRowImage(row); }), expected[row]) << row;
    EXPECT_EQ(OnGui([&] { return list->GetCheckedRows(); }), std::vector<int>{0});
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "check-box-list.png").string()));
    OnGui([&] { wxGetTopLevelParent(list)->Destroy(); });
}


// A dialog's handler on the toolkit's thread may ask for a PIN itself (the
// old-certificate cleanup's deletions log in to the card): the PIN dialog
// runs there at once instead of waiting for its own thread.
TEST_F(PkiDialogs, PinDialogAskedOnTheToolkitsThread)
{
    std::promise<std::wstring> asked;
    wxTheApp->CallAfter([&] {
        try {
            asked.set_value(ShowPinDialog(1, "PIN"));
        } catch (...) {
            asked.set_exception(std::current_exception());
        }
    });
    auto pin = asked.get_future();
    wxModalWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "4"); }));
    ASSERT_TRUE(WaitUntil([&] { return FieldValue(dialog) == "4"; }));
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
    ASSERT_EQ(pin.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(pin.get(), L"4");
}
