// The text of the formatted preview from RTF documents.
#include <gtest/gtest.h>

#include "signer/TRtfText.h"

namespace {

TEST(SignerRtfText, TextOfDocuments) {
    struct Case {
        std::string rtf;
        std::u16string text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
         R"(\f0\fs20 \'c8te\'e8ka\par Druh\u253?\tab x\line y})",
         u"\u010Cte\u010Dka\nDruh\u00FD\tx\ny"},
        {R"({\rtf1 A{\pict\pngblip\picw10 89504e470d0a}B{\*\generator Writer 1.0;}C})", u"ABC"},
        {R"({\rtf1 \{braces\} and \\ slash})", u"{braces} and \\ slash"},
        {R"({\rtf1 {\b bold} {\i italic}\par})", u"bold italic\n"},
        {R"({\rtf1\uc0\u269 x\uc2\u382 ab!})", u"\u010Dx\u017E!"},
        {R"({\rtf1 \'e9t\'e9})", u"\u00E9t\u00E9"}, // code page 1252 unless the document names one
        {R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\author Someone}}text)", u"text"}, // unterminated
        {"{\\rtf1 line\r\nbreaks\n kept out}", u"linebreaks kept out"},
        {R"({\rtf1 a}trailing)", u"a"},
        {R"({\rtf1 \'zz\'4})", u"zz"}, // a broken escape is dropped
    };
    for (const Case& c : cases) {
        std::u16string text = u"old";
        EXPECT_TRUE(TRtfText::ToText(c.rtf, text)) << c.rtf;
        EXPECT_EQ(text, c.text) << c.rtf;
    }
}

TEST(SignerRtfText, RefusesWhatIsNoDocumentOrTooMuch) {
    std::u16string text = u"old";
    EXPECT_FALSE(TRtfText::ToText("plain text", text));
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(TRtfText::ToText("", text));
    EXPECT_FALSE(TRtfText::ToText("{\\rtf1 " + std::string(TRtfText::kMaxSize, 'a') + "}", text));

    const auto nested = [](int depth) {
        return "{\\rtf1 " + std::string(depth, '{') + "deep" + std::string(depth, '}') + "}";
    };
    EXPECT_TRUE(TRtfText::ToText(nested(TRtfText::kMaxDepth), text));
    EXPECT_EQ(text, u"deep");
    EXPECT_FALSE(TRtfText::ToText(nested(TRtfText::kMaxDepth + 1), text));
    EXPECT_EQ(text, u"");
}

} // namespace
