// The library's dialogs on the toolkit thread that another module's copy of
// the card dialogs started.

#include "DialogTestSupport.h"
#include "PeerCopy.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"

#include <carddialogs/CardDialogs.h>
#include <carddialogs/GUIThread.h>

using namespace QelPKI2Lib;
using namespace PKI2Test;

// Starts the toolkit from a peer module, lets the library join it, and checks that a PIN dialog
// runs on the peer's thread and that this thread outlives the peer's stop until the library stops
// as well.
static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

TEST(PkiDialogsShared, RunOnTheToolkitThreadAnotherModuleStarted)
{
    GlobalOpts& options = GlobalOpts::GetInstance();
    ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
    ASSERT_TRUE(qel_peer_start());
    const std::size_t peerThread = qel_peer_call_thread();
    ASSERT_TRUE(StartDialogs());

    // The call returns only once the dialog is closed, so it runs on its own thread while the test
    // clicks the buttons.
    auto pin = std::async(std::launch::async, [] { return ShowPinDialog(0, "PIN"); });
    wxModalWindow* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OnGui([] { return std::hash<std::thread::id>()(std::this_thread::get_id()); }), peerThread);
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "4"); }));
    ASSERT_TRUE(WaitUntil([&] { return FieldValue(dialog) == "4"; }));
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "pin-dialog-shared-toolkit.png").string()));
    ClickOn(OnGui([&] { return Labelled(dialog, "button", "OK"); }));
    ASSERT_EQ(pin.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(pin.get(), L"4");

    qel_peer_stop();
    // The starter left; the thread serves the library until it stops too.
    EXPECT_EQ(QelCardDialogs::TheGUIThread().Call([] { return 3; }), 3);
    // This is the last user leaving, so the toolkit must now report itself as not initialized.
    StopDialogs();
    EXPECT_FALSE(QelCardDialogs::IsInitialized());
}
