// Link controls in a frame on a private X server, with the toolkit on the
// test's own thread; mouse input is given to the controls as events.
#include "signer/HyperlinkStatic.h"

#include "testsupport/Xvfb.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/init.h>
#include <wx/stattext.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A toolkit assertion fails the test instead of opening its modal report.
void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << function << ": " << condition
                  << " " << message;
}

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxSetAssertHandler(FailOnAssert);
        wxApp::SetInstance(new wxApp());
        int argc = 0;
        ASSERT_TRUE(wxEntryStart(argc, static_cast<wxChar**>(nullptr)));
        loop_ = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(loop_.get());
    }
    void TearDown() override {
        wxEventLoopBase::SetActive(nullptr);
        loop_.reset();
        wxEntryCleanup();
    }

private:
    std::unique_ptr<wxGUIEventLoop> loop_;
};

::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Runs the toolkit's pending events and idle work until `done` holds; false
// after 5 s.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessIdle(); // closed windows are deleted when idle
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Move(wxWindow* control, const wxPoint& at, wxEventType type = wxEVT_MOTION) {
    wxMouseEvent event(type);
    event.SetEventObject(control);
    event.SetId(control->GetId());
    event.SetPosition(at);
    control->GetEventHandler()->ProcessEvent(event);
}

class HyperlinkStaticTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Confirmation", wxPoint(50, 50), wxSize(400, 300));
        signature_ = new wxStaticText(frame_, 219, "Signature certificate", wxPoint(10, 10));
        exchange_ = new wxStaticText(frame_, 221, "Key exchange certificate", wxPoint(10, 60));
        plain_ = new wxStaticText(frame_, 230, "Plain text", wxPoint(10, 110));
        new wxButton(frame_, 222, "OK", wxPoint(10, 160));
        frame_->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& event) { clicked_.push_back(event.GetId()); });
        frame_->Show();
        ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
    }
    void TearDown() override {
        if (frame_ != nullptr)
            frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    wxFrame* frame_ = nullptr;
    wxStaticText* signature_ = nullptr;
    wxStaticText* exchange_ = nullptr;
    wxStaticText* plain_ = nullptr;
    std::vector<int> clicked_;
};

TEST_F(HyperlinkStaticTest, ItemsOfTheDialogBecomeBlueLinks) {
    const int before = HyperlinkControlsAlive();
    EXPECT_TRUE(ConvertDlgItemToHyperlink(frame_, 219));
    EXPECT_TRUE(ConvertDlgItemToHyperlink(frame_, 221));
    EXPECT_TRUE(ConvertDlgItemToHyperlink(frame_, 221)); // already a link: nothing more
    EXPECT_FALSE(ConvertDlgItemToHyperlink(frame_, 222)); // a button
    EXPECT_FALSE(ConvertDlgItemToHyperlink(frame_, 999));
    EXPECT_FALSE(ConvertStaticToHyperlink(nullptr));
    EXPECT_EQ(HyperlinkControlsAlive(), before + 2);

    EXPECT_EQ(signature_->GetForegroundColour(), wxColour(0, 0, 0xC0));
    EXPECT_EQ(exchange_->GetForegroundColour(), wxColour(0, 0, 0xC0));
    EXPECT_NE(plain_->GetForegroundColour(), wxColour(0, 0, 0xC0));
    EXPECT_TRUE(signature_->GetCursor().IsOk());
    EXPECT_FALSE(plain_->GetCursor().IsOk());
}

TEST_F(HyperlinkStaticTest, UnderlinedWhileThePointerIsOverIt) {
    ASSERT_TRUE(ConvertStaticToHyperlink(signature_));
    const wxFont plain = signature_->GetFont();
    ASSERT_FALSE(plain.GetUnderlined());

    Move(signature_, wxPoint(2, 2));
    EXPECT_TRUE(signature_->GetFont().GetUnderlined());
    EXPECT_TRUE(signature_->HasCapture());
    Move(signature_, wxPoint(3, 3)); // still over it: stays
    EXPECT_TRUE(signature_->GetFont().GetUnderlined());
    EXPECT_TRUE(signature_->HasCapture());

    Move(signature_, wxPoint(signature_->GetSize().GetWidth() + 20, 2));
    EXPECT_FALSE(signature_->GetFont().GetUnderlined());
    EXPECT_EQ(signature_->GetFont(), plain);
    EXPECT_FALSE(signature_->HasCapture());

    // A plain static is left alone.
    Move(plain_, wxPoint(2, 2));
    EXPECT_FALSE(plain_->GetFont().GetUnderlined());
    EXPECT_FALSE(plain_->HasCapture());
}

TEST_F(HyperlinkStaticTest, ClickReachesTheDialogWithTheItem) {
    ASSERT_TRUE(ConvertDlgItemToHyperlink(frame_, 221));
    Move(exchange_, wxPoint(2, 2), wxEVT_LEFT_UP);
    Move(exchange_, wxPoint(-30, 2), wxEVT_LEFT_UP); // released elsewhere
    Move(plain_, wxPoint(2, 2), wxEVT_LEFT_UP);
    EXPECT_EQ(clicked_, std::vector<int>{221});
}

TEST_F(HyperlinkStaticTest, NothingRemainsAfterTheDialogCloses) {
    const int before = HyperlinkControlsAlive();
    ASSERT_TRUE(ConvertDlgItemToHyperlink(frame_, 219));
    ASSERT_TRUE(ConvertDlgItemToHyperlink(frame_, 221));
    Move(signature_, wxPoint(2, 2)); // closed while holding the capture
    ASSERT_TRUE(signature_->HasCapture());
    EXPECT_EQ(HyperlinkControlsAlive(), before + 2);
    frame_->Destroy();
    frame_ = nullptr;
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    EXPECT_EQ(HyperlinkControlsAlive(), before);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

} // namespace
