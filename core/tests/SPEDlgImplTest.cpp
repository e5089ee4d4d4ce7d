/*
 * Checks how the global SPEDlgShow and SPEDlgHide calls reach whichever prompt object is
 * installed. RecordingDlg stands in for a prompt, counts the calls that get through and notes when
 * two shows or two hides follow each other. The built-in and the installed object are process-wide
 * pointers, so tests share them and the fixture clears both afterwards. Nested calls, switching
 * objects while a prompt is up, and concurrent callers must all end in matched pairs.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "core/SPEDlgImpl.h"

using namespace Tarnel::Core;

namespace {

// Records calls and checks that Show and Hide alternate.
class RecordingDlg : public SPEDlgImpl {
public:
    void Show(int promptType, int imageId, HWND) override
    {
        // The exchange sets the new state and returns the old one in a single step, so two
        // overlapping calls cannot both find the prompt down.
        if (m_up.exchange(true))
            m_overlaps++;
        m_shows++;
        m_lastType = promptType;
        m_lastImage = imageId;
    }
    void Hide() override
    {
        if (!m_up.exchange(false))
            m_overlaps++;
        m_hides++;
    }
    std::atomic<bool> m_up{false};
    std::atomic<int> m_shows{0}, m_hides{0}, m_overlaps{0};
    // Plain integers, unlike the counters above: only a test without extra threads reads them.
    int m_lastType = -1, m_lastImage = -1;
};

struct SPEDlgFixture : ::testing::Test {
    // The dialogs are locals of the test bodies and are gone by now. Leaving their addresses
    // installed would let the next test call into destroyed objects.
    ~SPEDlgFixture() override
    {
        SetSPEDlgImpl(nullptr);
        SetSPEDlgDefault(nullptr);
    }
};

} // namespace

TEST_F(SPEDlgFixture, NestedPairsShowTheOuterPromptOnce)
{
    RecordingDlg dlg;
    SetSPEDlgImpl(&dlg);
    SPEDlgShow(0, 103, nullptr);
    // The inner call only deepens the nesting, so its type 4 never reaches the dialog and type 0
    // with image 103 stays recorded.
    SPEDlgShow(4, 0, nullptr);
    EXPECT_EQ(dlg.m_shows, 1);
    EXPECT_EQ(dlg.m_lastType, 0);
    EXPECT_EQ(dlg.m_lastImage, 103);
    // Closes the inner pair; the prompt stays up until the outer hide.
    SPEDlgHide();
    EXPECT_EQ(dlg.m_hides, 0);
    SPEDlgHide();
    EXPECT_EQ(dlg.m_hides, 1);
    SPEDlgHide(); // unpaired
    EXPECT_EQ(dlg.m_hides, 1);
    SPEDlgShow(1, 0, nullptr);
    EXPECT_EQ(dlg.m_shows, 2) << "an unpaired hide does not swallow the next prompt";
    SPEDlgHide();
}

TEST_F(SPEDlgFixture, NullReinstallsTheBuiltInAndHideGoesToWhoShowed)
{
    RecordingDlg builtIn, installed;
    SetSPEDlgDefault(&builtIn);
    SetSPEDlgImpl(&installed);
    SPEDlgShow(0, 0, nullptr);
    SetSPEDlgImpl(nullptr); // switched while shown
    SPEDlgHide();
    // The hide goes to the object that showed the prompt, even though another is current by now.
    // Otherwise the first would stay on screen and the second would get a hide without a show.
    EXPECT_EQ(installed.m_hides, 1);
    EXPECT_EQ(builtIn.m_hides, 0);
    SPEDlgShow(2, 0, nullptr);
    EXPECT_EQ(builtIn.m_shows, 1);
    SPEDlgHide();
}

TEST_F(SPEDlgFixture, ConcurrentCallersShareOnePrompt)
{
    RecordingDlg dlg;
    SetSPEDlgImpl(&dlg);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Holds all threads until every one has been started, so that their calls really
            // overlap.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) {
                SPEDlgShow(t % 10, 0, nullptr);
                // Reinstalling the object at i = 0, 97, 194 and so on, 21 times per thread, mixes
                // installation with prompts that are currently up.
                if (i % 97 == 0)
                    SetSPEDlgImpl(&dlg);
                SPEDlgHide();
            }
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(dlg.m_overlaps, 0) << "two prompts up at once, or a hide without a prompt";
    // The totals depend on how the threads interleave, so the test compares shows with hides
    // instead of expecting fixed numbers.
    EXPECT_EQ(dlg.m_shows.load(), dlg.m_hides.load());
    EXPECT_FALSE(dlg.m_up);
}

TEST(SPEDlgPromptText, TypesAndLanguages)
{
    EXPECT_STREQ(SPEDlgPromptText(3, 0), "Enter new PUK on keyboard of pinpad reader and confirm by green button.\n\n"
                                         "You can cancel operation by red button.");
    // A type or language outside the known range falls back to the text of type 0 in language 0,
    // so callers always get something to display.
    EXPECT_STREQ(SPEDlgPromptText(12, 1), SPEDlgPromptText(0, 0));
    EXPECT_STREQ(SPEDlgPromptText(-1, 0), SPEDlgPromptText(0, 0));
    EXPECT_STREQ(SPEDlgPromptText(4, 3), SPEDlgPromptText(0, 0));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(SPEDlgPromptText(8, 2)).rfind("Odblokovanie PIN", 0), 0u);
}

TEST_F(SPEDlgFixture, UninstallWithdrawsOnlyTheInstalledPrompt)
{
    RecordingDlg builtIn, mine, other;
    SetSPEDlgDefault(&builtIn);
    SetSPEDlgImpl(&other);
    // Withdrawing names its object, so a component that is cleaning up cannot remove a prompt that
    // someone else installed meanwhile.
    UninstallSPEDlgImpl(&mine); // not installed: nothing changes
    SPEDlgShow(0, 0, nullptr);
    SPEDlgHide();
    EXPECT_EQ(other.m_shows, 1);
    SetSPEDlgImpl(&mine);
    // Withdrawing the object that is installed makes the built-in current again, as the next show
    // proves.
    UninstallSPEDlgImpl(&mine);
    SPEDlgShow(0, 0, nullptr);
    SPEDlgHide();
    EXPECT_EQ(mine.m_shows, 0);
    EXPECT_EQ(builtIn.m_shows, 1);
}
