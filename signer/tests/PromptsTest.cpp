// Message boxes and the file chooser through a scripted prompt handler,
// and their answers without one.
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/Prompts.h"
#include "signer/TResource.h"
#include "signer/TUtilUi.h"
#include "ScriptedPrompts.h"

namespace {

// The explicit length keeps the embedded zeros; without it the string would end after "All". The 9
// characters are the 8 written ones and the literal's own terminator, which gives the list its
// closing double zero.
const std::u16string kFilter(u"All\0*.*\0", 9);

} // namespace

TEST(SignerPrompts, MessageBoxTypesAndCaption) {
    ScriptedPrompts prompts;
    using Box = int (*)(const std::u16string&);
    // The Box type selects the UTF-16 overloads. In each type value the high digit is the icon and
    // the low digit the buttons, as in the Windows MessageBox flags: 0x33 is the warning icon 0x30
    // plus Yes/No/Cancel, 3.
    const std::pair<Box, uint32_t> cases[] = {
        {&TUtilUi::MsgQuestion, 0x23}, {&TUtilUi::MsgError, 0x10},        {&TUtilUi::MsgStop, 0x10},
        {&TUtilUi::MsgInfo, 0x40},     {&TUtilUi::MsgInfoOkCancel, 0x41}, {&TUtilUi::MsgWarning, 0x30},
        {&TUtilUi::MsgWarningYesNoCancel, 0x33}};
    for (auto [box, type] : cases) {
        EXPECT_EQ(box(u"text"), 6);
        EXPECT_EQ(prompts.boxes.back().type, type);
        EXPECT_EQ(prompts.boxes.back().caption, u"QelSign");
    }
    TResource::GetInstance()->SetLanguage(0);
    // Bytes C8 and E8 must arrive as U+010C and U+010D; read as Latin-1 they would become other
    // letters.
    TUtilUi::MsgWarning(std::string("\xC8te\xE8ka")); // code page 1250
    EXPECT_EQ(prompts.boxes.back().text, u"\u010Cte\u010Dka");
}

TEST(SignerPrompts, NoDisplayAnswersZero) {
    // No ScriptedPrompts object exists in this test, so there is nobody to answer.
    EXPECT_EQ(TUtilUi::MsgQuestion(u"anyone?"), 0);
    std::u16string path = u"kept";
    EXPECT_EQ(TUtilUi::FileDialog(path, kFilter), 0);
    EXPECT_EQ(path, u"kept");
}

TEST(SignerPrompts, FileDialogs) {
    ScriptedPrompts prompts;
    std::u16string path = u"kept";
    // No file has been scripted yet, which counts as a cancel and must leave the path alone.
    EXPECT_EQ(TUtilUi::FileDialog(path, kFilter, 1, u"p7s", u"Save", u"/tmp", false), 0); // cancelled
    EXPECT_EQ(path, u"kept");
    prompts.chosen = u"/tmp/new.p7s";
    EXPECT_EQ(TUtilUi::FileDialog(path, kFilter, 1, u"p7s", u"Save", u"/tmp", false), 1);
    EXPECT_EQ(path, u"/tmp/new.p7s");
    EXPECT_EQ(prompts.choosers.back().flags & 0x1000, 0u); // the save dialog takes new files
    EXPECT_EQ(TUtilUi::FileDialog(path, kFilter, 1, u"", u"Open", u"", true), 1);
    // Unlike the save dialog above, this value contains 0x1000, the flag requiring an existing
    // file.
    EXPECT_EQ(prompts.choosers.back().flags, 0x881804u);
    EXPECT_TRUE(prompts.choosers.back().open);
}

TEST(SignerPrompts, ResourcesAndShellVerbs) {
    // A known error is planted first, to show that looking up the missing text 101 does not
    // disturb it.
    qelwin::SetLastError(5);
    EXPECT_EQ(TUtilUi::LoadResString(100), u"QelSign");
    EXPECT_EQ(TUtilUi::LoadResString(101), u"");
    EXPECT_EQ(qelwin::GetLastError(), 5u);
    EXPECT_EQ(TUtilUi::LoadResStringA(100), "QelSign");
    EXPECT_EQ(TUtilUi::ShellExecute(u"/tmp/none.xyz", u"print"), TUtilUi::kErrorNoAssociation);
}
