/*
 * Checks the tokenizer by turning every token into a short text and comparing lists of these texts
 * with tables. Tokenize feeds an input through Next up to the end, and Describe, with KindName,
 * writes out each token. One table holds inputs that succeed, a second one inputs that end in a
 * PDFException. The single tests after them cover what depends on state: peeking, seeking,
 * rebinding and reading raw stream data. Offsets count bytes from the start of the stream, so a
 * changed input shifts the numbers after it.
 */
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace QelPDFCoreLib;

namespace {

// The expected texts in the tables use these names, so a renamed one must change there too; the
// three literal keywords drop their suffix, as in TRUE. There is no default case, which lets a
// compiler with switch warnings report a kind that was left out. The question mark remains for
// values outside the listed kinds.
const char* KindName(PDFTokenKind kind)
{
    switch (kind) {
    case PDFTokenKind::COMMENT: return "COMMENT";
    case PDFTokenKind::HEADER: return "HEADER";
    case PDFTokenKind::EOF_MARKER: return "EOF_MARKER";
    case PDFTokenKind::OBJ: return "OBJ";
    case PDFTokenKind::TRAILER: return "TRAILER";
    case PDFTokenKind::STARTXREF: return "STARTXREF";
    case PDFTokenKind::GREATER: return "GREATER";
    case PDFTokenKind::ARRAY_BEGIN: return "ARRAY_BEGIN";
    case PDFTokenKind::ARRAY_END: return "ARRAY_END";
    case PDFTokenKind::BRACE_BEGIN: return "BRACE_BEGIN";
    case PDFTokenKind::BRACE_END: return "BRACE_END";
    case PDFTokenKind::HEX_STRING: return "HEX_STRING";
    case PDFTokenKind::EOL: return "EOL";
    case PDFTokenKind::LITERAL_STRING: return "LITERAL_STRING";
    case PDFTokenKind::NAME: return "NAME";
    case PDFTokenKind::ENDOBJ: return "ENDOBJ";
    case PDFTokenKind::TRUE_KEYWORD: return "TRUE";
    case PDFTokenKind::FALSE_KEYWORD: return "FALSE";
    case PDFTokenKind::NULL_KEYWORD: return "NULL";
    case PDFTokenKind::KEYWORD: return "KEYWORD";
    case PDFTokenKind::STREAM: return "STREAM";
    case PDFTokenKind::ENDSTREAM: return "ENDSTREAM";
    case PDFTokenKind::XREF: return "XREF";
    case PDFTokenKind::INTEGER: return "INTEGER";
    case PDFTokenKind::REAL: return "REAL";
    case PDFTokenKind::END_OF_INPUT: return "END_OF_INPUT";
    case PDFTokenKind::STREAM_DATA: return "STREAM_DATA";
    case PDFTokenKind::DICT_BEGIN: return "DICT_BEGIN";
    case PDFTokenKind::DICT_END: return "DICT_END";
    case PDFTokenKind::REFERENCE: return "REFERENCE";
    case PDFTokenKind::XREF_FLAG: return "XREF_FLAG";
    }
    return "?";
}

// "KIND@offset+length" and what the token carries.
std::string Describe(const PDFToken& token)
{
    std::string text = std::string(KindName(token.GetKind())) + "@" + std::to_string(token.GetOffset()) + "+"
        + std::to_string(token.GetLength());
    // Empty content leaves no trace in the text, so an empty name reads just NAME@0+1 and an empty
    // string HEX_STRING@0+2.
    if (!token.GetText().empty()) {
        text += " t=";
        // Narrowing each character is exact only for small codes, which is enough for the ASCII
        // texts of the tables.
        for (wchar_t ch : token.GetText())
            text += static_cast<char>(ch);
    }
    if (!token.GetBytes().empty()) {
        text += " b=";
        // Two digits and the terminator. Bytes are shown in hex so that control characters stay
        // readable: the comment body PDF-1 becomes 5044462d31.
        char hex[3];
        for (unsigned char b : token.GetBytes()) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            text += hex;
        }
    }
    if (token.Is(PDFTokenKind::INTEGER))
        text += " i=" + std::to_string(token.GetIntValue());
    if (token.Is(PDFTokenKind::REAL)) {
        // Both the value and the count of decimals are part of the check: -0.50 gives r=-0.5 d=2,
        // which keeps the trailing zero visible that the value alone loses.
        char value[64];
        std::snprintf(value, sizeof value, " r=%g d=%d", token.GetRealValue(), token.GetDecimals());
        text += value;
    }
    if (token.Is(PDFTokenKind::REFERENCE))
        text += " id=" + std::to_string(token.GetObjectId().GetNumber()) + ","
            + std::to_string(token.GetObjectId().GetGeneration());
    return text;
}

std::vector<std::string> Tokenize(const std::string& input, bool skipEol, bool commentsAsWhiteSpace = false)
{
    std::istringstream in(input);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    tokenizer.SetCommentsAsWhiteSpace(commentsAsWhiteSpace);
    std::vector<std::string> tokens;
    // The bound turns a tokenizer that stops advancing into a failed comparison instead of an
    // endless loop.
    for (int guard = 0; guard < 1000; ++guard) {
        PDFToken token = tokenizer.Next(skipEol);
        tokens.push_back(Describe(token));
        // The end token is kept in the list and the loop stops right there, because one more Next
        // would throw code 33.
        if (token.Is(PDFTokenKind::END_OF_INPUT))
            break;
    }
    return tokens;
}

// One row of the table. The name becomes part of the test name, so it must be unique and use only
// letters, digits or underscores.
struct TokenCase {
    const char* name;
    std::string input;
    bool skipEol;
    std::vector<std::string> expected;
};

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

// Whole lists are compared, so an extra or missing token fails the row as well as a wrong one.
TEST_P(TokenTable, GivesKindOffsetLengthAndContent)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(Tokenize(c.input, c.skipEol), c.expected);
}

// Length spans the source text, delimiters and escapes included: (a(b)c) is 7 long but holds 5
// bytes. A line end has length 0 and the offset just after it, so \r\n at 8 gives EOL@10+0. An
// octal escape takes at most three digits, so \0053 is 0x05 followed by '3', and \777 keeps the
// low byte 0xFF. A missing last hex digit counts as 0: <486> gives 48 60. Two integers and R fold
// into one REFERENCE from the first digit to the R, while a lone R becomes a reference to 0,0.
const TokenCase kTokenCases[] = {
    {"HeaderThenEol", "%PDF-1.7\r\n", false, {"HEADER@0+8 t=1.7", "EOL@10+0", "END_OF_INPUT@10+0"}},
    {"EofMarker", "%%EOF\n", true, {"EOF_MARKER@0+5", "END_OF_INPUT@6+0"}},
    {"EofMarkerWithBlankIsComment", "%%EOF \n", true, {"COMMENT@0+6 b=25454f4620", "END_OF_INPUT@7+0"}},
    {"ShortHeaderIsComment", "%PDF-1\n", true, {"COMMENT@0+6 b=5044462d31", "END_OF_INPUT@7+0"}},
    {"CommentAtEndOfInput", "%abc", true, {"COMMENT@0+4 b=616263", "END_OF_INPUT@4+0"}},
    {"LineContinuation", "(a\\\r\nb)", true, {"LITERAL_STRING@0+7 b=6162", "END_OF_INPUT@7+0"}},
    {"NestedParentheses", "(a(b)c)", true, {"LITERAL_STRING@0+7 b=6128622963", "END_OF_INPUT@7+0"}},
    {"OctalStopsAfterThreeDigits", "(\\0053)", true, {"LITERAL_STRING@0+7 b=0533", "END_OF_INPUT@7+0"}},
    {"OctalKeepsLowByte", "(\\777)", true, {"LITERAL_STRING@0+6 b=ff", "END_OF_INPUT@6+0"}},
    {"Escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", true,
     {"LITERAL_STRING@0+20 b=0a0d09080c28295c71", "END_OF_INPUT@20+0"}},
    {"EmptyLiteral", "()", true, {"LITERAL_STRING@0+2", "END_OF_INPUT@2+0"}},
    {"HexPairs", "<48 65>", true, {"HEX_STRING@0+7 b=4865", "END_OF_INPUT@7+0"}},
    {"HexOddDigit", "<486>", true, {"HEX_STRING@0+5 b=4860", "END_OF_INPUT@5+0"}},
    {"HexEmpty", "<>", true, {"HEX_STRING@0+2", "END_OF_INPUT@2+0"}},
    // White space anywhere inside a hex string is ignored.
    {"BlankBeforeHexEnd", "<48 >", true, {"HEX_STRING@0+5 b=48", "END_OF_INPUT@5+0"}},
    {"HexWhiteSpaceEverywhere", "< 4 8\r\n65\t>", true, {"HEX_STRING@0+11 b=4865", "END_OF_INPUT@11+0"}},
    {"HexBlankOnly", "< >", true, {"HEX_STRING@0+3", "END_OF_INPUT@3+0"}},
    {"NameEscape", "/A#20B", true, {"NAME@0+6 t=A B", "END_OF_INPUT@6+0"}},
    {"EmptyName", "/ x", true, {"NAME@0+1", "KEYWORD@2+1 t=x", "END_OF_INPUT@3+0"}},
    {"NameEndsAtDelimiter", "/Type/Sig", true, {"NAME@0+5 t=Type", "NAME@5+4 t=Sig", "END_OF_INPUT@9+0"}},
    {"SignedInteger", "+12", true, {"INTEGER@0+3 i=12", "END_OF_INPUT@3+0"}},
    {"RealDecimals", "-0.50", true, {"REAL@0+5 r=-0.5 d=2", "END_OF_INPUT@5+0"}},
    {"RealTrailingPoint", "5.", true, {"REAL@0+2 r=5 d=0", "END_OF_INPUT@2+0"}},
    {"IntegerOutOfRangeIsReal", "3000000000", true, {"REAL@0+10 r=3e+09 d=10", "END_OF_INPUT@10+0"}},
    {"ExponentIsReal", "1e5", true, {"REAL@0+3 r=100000 d=3", "END_OF_INPUT@3+0"}},
    {"TwoPointsIsKeyword", "1.2.3", true, {"KEYWORD@0+5 t=1.2.3", "END_OF_INPUT@5+0"}},
    {"ReferenceFold", "1 0 R", true, {"REFERENCE@0+5 id=1,0", "END_OF_INPUT@5+0"}},
    {"ReferenceOverLines", "1\n0\nR", false, {"REFERENCE@0+5 id=1,0", "END_OF_INPUT@5+0"}},
    {"ReferenceInArray", "[1 2 0 R]", true,
     {"ARRAY_BEGIN@0+1", "INTEGER@1+1 i=1", "REFERENCE@3+5 id=2,0", "ARRAY_END@8+1", "END_OF_INPUT@9+0"}},
    {"ObjectHeaderIsNoReference", "1 0 obj", true,
     {"INTEGER@0+1 i=1", "INTEGER@2+1 i=0", "OBJ@4+3", "END_OF_INPUT@7+0"}},
    {"EolTokensWhenKept", "a  \r\n  b", false, {"KEYWORD@0+1 t=a", "EOL@5+0", "KEYWORD@7+1 t=b", "END_OF_INPUT@8+0"}},
    {"Keywords", "obj endobj stream endstream R true false null xref trailer startxref f n Obj", true,
     {"OBJ@0+3", "ENDOBJ@4+6", "STREAM@11+6", "ENDSTREAM@18+9", "REFERENCE@28+1 id=0,0", "TRUE@30+4", "FALSE@35+5",
      "NULL@41+4", "XREF@46+4", "TRAILER@51+7", "STARTXREF@59+9", "XREF_FLAG@69+1 t=f", "XREF_FLAG@71+1 t=n",
      "KEYWORD@73+3 t=Obj", "END_OF_INPUT@76+0"}},
    {"Delimiters", "<<>>[]{}>", true,
     {"DICT_BEGIN@0+2", "DICT_END@2+2", "ARRAY_BEGIN@4+1", "ARRAY_END@5+1", "BRACE_BEGIN@6+1", "BRACE_END@7+1",
      "GREATER@8+1", "END_OF_INPUT@9+0"}},
    {"XrefLine", "0000000017 00000 n \r\n", true,
     {"INTEGER@0+10 i=17", "INTEGER@11+5 i=0", "XREF_FLAG@17+1 t=n", "END_OF_INPUT@21+0"}},
};

// The row's name replaces the running index in the test name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenTable, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// With comments taken as white space (as the object parser reads), the
// tokens around a comment are those of the text with a blank in its place;
// the end-of-file marker alone stays a token.
TEST(Tokenizer, CommentsAsWhiteSpace)
{
    // A skipped comment still takes up its room in the offsets: in the first row the 2 stands at
    // 5, after the blank, the comment and the line end. The line end itself is not part of the
    // comment, so it still gives an EOL token when those are kept. References fold across
    // comments, with a length that covers them.
    struct Case {
        const char* name;
        std::string input;
        bool skipEol;
        std::vector<std::string> tokens;
    } cases[] = {
        {"comment then its line end", "1 %c\n2", false, {"INTEGER@0+1 i=1", "EOL@5+0", "INTEGER@5+1 i=2", "END_OF_INPUT@6+0"}},
        {"comment lines skipped", "%a\n%b\r\n/N", true, {"NAME@7+2 t=N", "END_OF_INPUT@9+0"}},
        {"reference across comments", "7 %x\n0 %y\nR", true, {"REFERENCE@0+11 id=7,0", "END_OF_INPUT@11+0"}},
        {"header comment", "%PDF-1.7\n1", true, {"INTEGER@9+1 i=1", "END_OF_INPUT@10+0"}},
        {"end-of-file marker", "%%EOF\n", true, {"EOF_MARKER@0+5", "END_OF_INPUT@6+0"}},
        {"comment at the end", "1 %", true, {"INTEGER@0+1 i=1", "END_OF_INPUT@3+0"}},
        {"comment ends a word", "obj%c\n", true, {"OBJ@0+3", "END_OF_INPUT@6+0"}},
    };
    // The last argument switches comments to white space; the tables above run with it off.
    for (const Case& c : cases)
        EXPECT_EQ(Tokenize(c.input, c.skipEol, true), c.tokens) << c.name;
    EXPECT_EQ(Tokenize("1 %c\n2", true), (std::vector<std::string>{"INTEGER@0+1 i=1", "COMMENT@2+2 b=63",
                                                                     "INTEGER@5+1 i=2", "END_OF_INPUT@6+0"}))
        << "off by default";
}

// The code and the text are both fixed, since several failures share a code and differ only in the
// text.
struct FailureCase {
    const char* name;
    std::string input;
    int32_t code;
    std::wstring text;
};

// A suite of its own, because these rows expect an exception where TokenTable expects a list of
// tokens.
class TokenFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TokenFailureTable, EndsInTheEngineError)
{
    const FailureCase& c = GetParam();
    std::istringstream in(c.input);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    try {
        // Valid tokens may come before the failure: "12 )" first gives the integer, and only the
        // next call throws. The bound ends the loop for an input that never fails, and FAIL then
        // reports it.
        for (int guard = 0; guard < 100; ++guard)
            tokenizer.Next(true);
        FAIL() << "no exception";
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetErrCode(), c.code);
        EXPECT_EQ(e.GetText(), c.text);
        // The tokenizer throws without naming a source, so both fields hold their Unknown value
        // and the texts have to carry the origin.
        EXPECT_EQ(e.GetSourceClass(), L"Unknown");
        EXPECT_EQ(e.GetSourceMethod(), L"Unknown");
        EXPECT_EQ(e.GetInnerException(), nullptr);
    }
}

// Three families. Code 46 is malformed content, such as the 8 in \18, which is no octal digit.
// Code 44 means the input ended inside a token. Code 33 means no token could be produced: at a
// stray closing parenthesis, or on a call after END_OF_INPUT, which the row "x" reaches with its
// third Next.
const FailureCase kFailureCases[] = {
    {"BadOctal", "(\\18)", 46, L"Unable to parse octal literal"},
    {"BadHexDigit", "<4G>", 46, L"Unable to parse hex string"},
    {"BadNameEscape", "/a#zz", 46, L"Unable to parse hex value within pdfName"},
    {"UnterminatedLiteral", "(abc", 44, L"ReadByte error"},
    {"BackslashAtEnd", "(abc\\", 44, L"ReadByte error"},
    {"UnterminatedHex", "<48", 44, L"ReadByte error"},
    {"NameEscapeAtEnd", "/a#", 44, L"ReadByte error"},
    {"StrayParenthesis", "12 )", 33, L"PDFTokenizer::Next() : No preprocessed tokens available."},
    {"AfterEndOfInput", "x", 33, L"PDFTokenizer::Next() : No preprocessed tokens available."},
};

// Shares the prefix Tokenizer with the other table; the fixture name keeps the two sets of tests
// apart.
INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenFailureTable, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Gives the code of the PDFException thrown by the action, or 0 if it ends normally. Exceptions of
// other types pass through and fail the test.
int32_t CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PDFException& e) {
        return e.GetErrCode();
    }
    return 0;
}

TEST(Tokenizer, StrayParenthesisConsumesNothing)
{
    std::istringstream in(")x");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    EXPECT_EQ(CodeOf([&] { tokenizer.Next(true); }), 33);
    // The position stays in front of the parenthesis, so the refused byte is not lost to whoever
    // reads next.
    EXPECT_EQ(tokenizer.GetPosition(), 0u);
    try {
        tokenizer.Peek(true);
        FAIL();
    } catch (const PDFException& e) {
        // Peek meets the same obstacle but names itself in the text, so the message tells which
        // call ran dry.
        EXPECT_EQ(e.GetText(), L"PDFTokenizer::Peek() : No preprocessed tokens available.");
    }
}

// A tokenizer without SetStream refuses each of these calls with code 45, even Seek and
// ReadStreamData, which do not need a token.
TEST(Tokenizer, EveryReadingOperationNeedsAStream)
{
    PDFTokenizer tokenizer;
    int32_t value = 0;
    EXPECT_EQ(CodeOf([&] { tokenizer.Next(true); }), 45);
    EXPECT_EQ(CodeOf([&] { tokenizer.Peek(true); }), 45);
    EXPECT_EQ(CodeOf([&] { tokenizer.NextInteger(true, value); }), 45);
    EXPECT_EQ(CodeOf([&] { tokenizer.ReadStreamData(1); }), 45);
    EXPECT_EQ(CodeOf([&] { tokenizer.Seek(0); }), 45);
}

TEST(Tokenizer, PeekLeavesTheTokenAndNextIntegerConsumes)
{
    std::istringstream in("7 x");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    // The token seen by Peek stays queued, and NextInteger below still gets the 7.
    EXPECT_EQ(Describe(tokenizer.Peek(true)), "INTEGER@0+1 i=7");
    int32_t value = -1;
    EXPECT_TRUE(tokenizer.NextInteger(true, value));
    EXPECT_EQ(value, 7);
    // On a token that is no integer the call answers false, sets the value to 0 and still consumes
    // the token: the x is gone and the end follows.
    EXPECT_FALSE(tokenizer.NextInteger(true, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "END_OF_INPUT@3+0");
}

TEST(Tokenizer, StreamDataIsReadPastTheQueue)
{
    std::istringstream in("stream\r\nhello\nendstream");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "STREAM@0+6");
    // The line end after the keyword must be taken first, with skipping off, so that the data
    // starts at 8, right after \r\n. With skipping on, Next would run into the data and read hello
    // as a keyword.
    EXPECT_EQ(Describe(tokenizer.Next(false)), "EOL@8+0");
    EXPECT_EQ(Describe(tokenizer.ReadStreamData(5)), "STREAM_DATA@8+5 b=68656c6c6f");
    // Zero bytes is a valid length: it gives an empty token and does not move.
    EXPECT_EQ(Describe(tokenizer.ReadStreamData(0)), "STREAM_DATA@13+0");
    // Ordinary reading goes on behind the data: the newline at 13 is skipped and endstream stands
    // at 14.
    EXPECT_EQ(Describe(tokenizer.Next(true)), "ENDSTREAM@14+9");
}

TEST(Tokenizer, StreamDataLengthErrors)
{
    // A negative count, one larger than the 3 bytes left, one beyond 32 bits and one that fits 32
    // bits but not the stream. All must end in the same error, and a new stream for each keeps one
    // failure from affecting the next.
    for (int64_t count : {int64_t{-1}, int64_t{10}, int64_t{1} << 40, int64_t{1} << 30}) {
        std::istringstream in("stream\nabc");
        PDFTokenizer tokenizer;
        tokenizer.SetStream(&in);
        tokenizer.Next(true);
        tokenizer.Next(false);
        try {
            tokenizer.ReadStreamData(count);
            FAIL() << count;
        } catch (const PDFException& e) {
            EXPECT_EQ(e.GetErrCode(), 46) << count;
            EXPECT_EQ(e.GetText(), L"Failed to parse stream data, expected length error");
        }
    }
}

TEST(Tokenizer, BindingAtAPositionCountsFromIt)
{
    std::istringstream in("abc 7 0 R");
    // The stream is moved by the caller, and SetStream is told the same position so that offsets
    // count from the start of the stream: the reference is at 4, not 0.
    in.seekg(4);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in, 4);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "REFERENCE@4+5 id=7,0");
    // A detour and back: Seek keeps the queue, restores the stream.
    tokenizer.Seek(0);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "KEYWORD@0+3 t=abc");
}

TEST(Tokenizer, RebindingClearsEndOfInput)
{
    std::istringstream in("x");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    tokenizer.Next(true);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "END_OF_INPUT@1+0");
    // The end token is given only once; this is the state that the binding below has to clear.
    EXPECT_EQ(CodeOf([&] { tokenizer.Next(true); }), 33);
    in.seekg(0);
    // Binding again, even to the same stream, starts afresh: x is found once more at offset 0.
    tokenizer.SetStream(&in, 0);
    EXPECT_EQ(Describe(tokenizer.Next(true)), "KEYWORD@0+1 t=x");
}

// Looking ahead for a reference must be limited, or a long run of blank lines after each number
// would be costly to scan. Up to the limit the line ends are swallowed by the fold, even with EOL
// tokens kept.
TEST(Tokenizer, ReferenceFoldLooksPastABoundedRunOfBlankLines)
{
    std::string few = "1" + std::string(10, '\n') + "0 R";
    // The 1, ten line ends and "0 R" make 14 bytes, all covered by the one token.
    EXPECT_EQ(Tokenize(few, false).front(), "REFERENCE@0+14 id=1,0");
    std::string many = "1" + std::string(PDFTokenizer::kMaxFoldEols + 10, '\n') + "0 R";
    std::vector<std::string> tokens = Tokenize(many, true);
    // Past the limit the parts stay separate: 1, then 0, then the lone R as a reference to 0,0,
    // then the end. The assertion stops the test before the indexing below if the count differs.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], "INTEGER@0+1 i=1");
    EXPECT_EQ(tokens[2], "REFERENCE@" + std::to_string(PDFTokenizer::kMaxFoldEols + 13) + "+1 id=0,0");
}

TEST(Tokenizer, CharacterClasses)
{
    for (int b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        EXPECT_TRUE(IsWhiteSpace(b)) << b;
    for (char b : std::string("%()/<>[]{}"))
        EXPECT_TRUE(IsDelimiter(b)) << b;
    // The vertical tab 0x0B is regular, not white space, and so is '#', although it starts an
    // escape inside names. The three classes decide where a name or keyword ends.
    for (int b : {0x0B, int('a'), int('#'), 0x7E, 0xFF})
        EXPECT_TRUE(IsRegular(b)) << b;
}

} // namespace
