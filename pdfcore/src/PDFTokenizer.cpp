/*
 * Splits a byte stream into PDF tokens. ReadToken skips white space, picks a reader by the next
 * byte and appends the result to m_queue; Next and Peek serve tokens from the front of that queue.
 * Before they do, FoldReference may read ahead and merge two integers and an R into one reference
 * token. The readers share m_wszWord and m_aBuffer as scratch space, cleared for each token, and
 * m_nPosition counts the bytes consumed and supplies the token offsets. ReadStreamData bypasses
 * the queue and takes raw bytes from where the stream stands.
 */
#include "pdfcore/PDFTokenizer.h"

#include "pdfcore/PDFException.h"
#include "platform/HexDigit.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <locale>
#include <sstream>

namespace QelPDFCoreLib {
namespace {

// Lies outside 0 to 255, so it cannot be confused with a byte, not even 0xFF.
constexpr int kEnd = -1;
constexpr size_t kStreamChunk = 64 * 1024;

[[noreturn]] void Fail(int32_t code, const wchar_t* text)
{
    throw PDFException(text, code, L"Unknown", L"Unknown");
}

// A byte as ReadByte gives it (kEnd included); -1 when it is no hex digit.
int HexDigit(int byte)
{
    return byte == kEnd ? -1 : qelwin::HexDigitValue(static_cast<char>(byte));
}

struct Keyword {
    const wchar_t* word;
    PDFTokenKind kind;
};

// Matched against the whole word and case-sensitively, before any attempt to read a number.
const Keyword kKeywords[] = {
    {L"obj", PDFTokenKind::OBJ},
    {L"endobj", PDFTokenKind::ENDOBJ},
    {L"stream", PDFTokenKind::STREAM},
    {L"endstream", PDFTokenKind::ENDSTREAM},
    {L"R", PDFTokenKind::REFERENCE},
    {L"true", PDFTokenKind::TRUE_KEYWORD},
    {L"false", PDFTokenKind::FALSE_KEYWORD},
    {L"null", PDFTokenKind::NULL_KEYWORD},
    {L"xref", PDFTokenKind::XREF},
    {L"trailer", PDFTokenKind::TRAILER},
    {L"startxref", PDFTokenKind::STARTXREF},
};

// Extracts a value with a wide string stream in the classic locale; true
// only when the extraction succeeds and takes the whole word.
template <typename T>
bool ReadsWholeAs(const std::wstring& word, T& value)
{
    // A number starts with a digit, a sign or a point, after blanks that the
    // extraction skips; anything else is a keyword without asking the stream.
    wchar_t first = word.empty() ? L'\0' : word[0];
    if (!std::iswdigit(first) && first != L'+' && first != L'-' && first != L'.'
        && !std::isspace(first, std::locale::classic()))
        return false;
    std::wistringstream in(word);
    // Keeps the point as decimal separator whatever the global locale of the program is.
    in.imbue(std::locale::classic());
    in >> value;
    if (in.fail())
        return false;
    // Rejects a partial match: 1.5 read as an integer stops at the point with characters left, so
    // the caller goes on to try it as a real.
    return in.eof() || in.peek() == std::char_traits<wchar_t>::eof();
}

} // namespace

bool IsWhiteSpace(int byte)
{
    return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x20;
}

bool IsDelimiter(int byte)
{
    switch (byte) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

// kEnd is neither white space nor a delimiter and so counts as regular here; loops must test for
// it first or they would run past the end.
bool IsRegular(int byte)
{
    return !IsWhiteSpace(byte) && !IsDelimiter(byte);
}

// Starts over at position 0 with an empty queue. The stream itself is not rewound, so offsets
// count from wherever it stands.
void PDFTokenizer::SetStream(std::istream* stream)
{
    m_pStream = stream;
    m_wszWord.clear();
    m_aBuffer.clear();
    m_queue.clear();
    m_nPosition = 0;
    m_bEndOfInput = false;
}

// Takes over a stream that already stands at position; it does not seek there. Clearing the
// stream's flags lets reading resume after an earlier end of input.
void PDFTokenizer::SetStream(std::istream* stream, uint32_t position)
{
    m_pStream = stream;
    if (m_pStream)
        m_pStream->clear();
    m_bEndOfInput = false;
    m_queue.clear();
    m_nPosition = position;
}

// Moves stream and counter together, since token offsets come from the counter. Tokens already
// queued stay there and are served first.
void PDFTokenizer::Seek(uint32_t position)
{
    CheckStream();
    m_nPosition = position;
    m_pStream->seekg(static_cast<std::streamoff>(position), std::ios::beg);
}

void PDFTokenizer::CheckStream() const
{
    if (m_pStream == nullptr)
        Fail(PDFErr::NoStream, L"Input stream is null!");
}

int PDFTokenizer::PeekByte()
{
    CheckStream();
    // Once the end has been seen, a further peek must not mark the stream
    // failed: only reading past the end does.
    if (!m_pStream->good())
        return kEnd;
    auto c = m_pStream->peek();
    return c == std::char_traits<char>::eof() ? kEnd : static_cast<int>(static_cast<unsigned char>(c));
}

// The first read past the end returns kEnd and leaves the stream failed; the next one throws.
// Loops that ignore a single kEnd rely on this to terminate.
int PDFTokenizer::ReadByte()
{
    CheckStream();
    if (m_pStream->fail() || m_pStream->bad())
        Fail(PDFErr::ReadByte, L"ReadByte error");
    ++m_nPosition;
    auto c = m_pStream->get();
    return c == std::char_traits<char>::eof() ? kEnd : static_cast<int>(static_cast<unsigned char>(c));
}

// Consumes one line end, with CR LF counting as one, and leaves the stream alone if there is none.
bool PDFTokenizer::ReadEol()
{
    int c = PeekByte();
    if (c == '\r') {
        ReadByte();
        if (PeekByte() == '\n')
            ReadByte();
        return true;
    }
    if (c == '\n') {
        ReadByte();
        return true;
    }
    return false;
}

// True means exactly one line end was consumed. False means the next byte is not white space or
// the input has ended; blanks before it are gone either way.
bool PDFTokenizer::SkipWhiteSpaceToEol()
{
    for (;;) {
        int c = PeekByte();
        if (c == kEnd || !IsWhiteSpace(c))
            return false;
        if (c == '\r' || c == '\n')
            return ReadEol();
        ReadByte();
    }
}

void PDFTokenizer::SkipWhiteSpace()
{
    for (int c = PeekByte(); c != kEnd && IsWhiteSpace(c); c = PeekByte())
        ReadByte();
}

// Reads two digits as one byte: 4 and F give 4 * 16 + 15 = 79.
bool PDFTokenizer::ReadHexPair(int& value)
{
    SkipWhiteSpace();
    int first = HexDigit(ReadByte());
    SkipWhiteSpace();
    // A hex string with an odd number of digits gets a final 0, so 5 before the closing bracket
    // becomes 0x50. The bracket is only peeked at, because ReadHexString still has to find it.
    int second = PeekByte() == '>' ? 0 : HexDigit(ReadByte());
    if (first < 0 || second < 0)
        return false;
    value = first * 16 + second;
    return true;
}

// Expects the next byte to be an octal digit, which the caller has checked. The digits 0, 5, 3
// build up 0, 5, 43, and fewer than three digits are accepted.
bool PDFTokenizer::ReadOctal(int& value)
{
    value = ReadByte() - '0';
    for (int i = 0; i < 2; ++i) {
        int c = PeekByte();
        if (c < '0' || c > '9')
            break;
        ReadByte();
        if (c > '7')
            return false;
        value = value * 8 + (c - '0');
    }
    return true;
}

// The opening bracket is already consumed. If the input ends before the closing one, the reads for
// the next pair throw, so the loop cannot spin.
void PDFTokenizer::ReadHexString()
{
    // White space between the digits, also before the closing >, is
    // ignored (ISO 32000-1, 7.3.4.3).
    for (SkipWhiteSpace(); PeekByte() != '>'; SkipWhiteSpace()) {
        int value = 0;
        if (!ReadHexPair(value))
            Fail(PDFErr::ParseFailed, L"Unable to parse hex string");
        m_aBuffer.push_back(static_cast<unsigned char>(value));
    }
    ReadByte();
}

void PDFTokenizer::ReadLiteralString(uint32_t start)
{
    ReadByte();
    // Counts the unescaped parentheses open inside the string. In (a(b)c) the inner pair takes it
    // to 1 and back to 0, both are kept as content, and the last one closes the string.
    int64_t depth = 0;
    for (;;) {
        int c = PeekByte();
        if (c == ')' && depth == 0)
            break;
        int b = ReadByte();
        if (b == kEnd)
            continue; // the input ended: the next read fails
        if (b != '\\') {
            if (b == '(')
                ++depth;
            else if (b == ')')
                --depth;
            m_aBuffer.push_back(static_cast<unsigned char>(b));
            continue;
        }
        int escaped = PeekByte();
        switch (escaped) {
        case '\r':
        case '\n':
            // An escaped line end adds no byte, which undoes the breaks LiteralForm writes into
            // long lines.
            ReadEol();
            break;
        case 'n': ReadByte(); m_aBuffer.push_back(0x0A); break;
        case 'r': ReadByte(); m_aBuffer.push_back(0x0D); break;
        case 't': ReadByte(); m_aBuffer.push_back(0x09); break;
        case 'b': ReadByte(); m_aBuffer.push_back(0x08); break;
        case 'f': ReadByte(); m_aBuffer.push_back(0x0C); break;
        // Escaped parentheses are stored without touching depth, so they need no partner.
        case '(': case ')': case '\\':
            ReadByte();
            m_aBuffer.push_back(static_cast<unsigned char>(escaped));
            break;
        default:
            if (escaped >= '0' && escaped <= '7') {
                int value = 0;
                if (!ReadOctal(value))
                    Fail(PDFErr::ParseFailed, L"Unable to parse octal literal");
                // Three digits can reach 511, and PDF ignores the overflow: octal 777 is stored as
                // 255.
                m_aBuffer.push_back(static_cast<unsigned char>(value & 0xFF));
            } else {
                // With an unknown escape the backslash is dropped and the character kept.
                int other = ReadByte();
                if (other != kEnd)
                    m_aBuffer.push_back(static_cast<unsigned char>(other));
            }
            break;
        }
    }
    ReadByte();
    Append(PDFToken(PDFTokenKind::LITERAL_STRING, start, SpanFrom(start), m_aBuffer));
}

// Each byte becomes one wide character with no decoding; #20 becomes 2 * 16 + 0 = 32, a space
// within the name.
void PDFTokenizer::ReadName(uint32_t start)
{
    ReadByte();
    for (int c = PeekByte(); c != kEnd && !IsDelimiter(c) && !IsWhiteSpace(c); c = PeekByte()) {
        int b = ReadByte();
        if (b == '#') {
            int value = 0;
            if (!ReadHexPair(value))
                Fail(PDFErr::ParseFailed, L"Unable to parse hex value within pdfName");
            b = value;
        }
        m_wszWord.push_back(static_cast<wchar_t>(b));
    }
    Append(PDFToken(PDFTokenKind::NAME, start, SpanFrom(start), m_wszWord));
}

// Stops before the line end, so that ReadToken can still report it. False means the comment was
// swallowed as white space and no token was appended.
bool PDFTokenizer::ReadComment(uint32_t start)
{
    ReadByte();
    if (PeekByte() != '\r') {
        for (int c = PeekByte(); c != kEnd && c != '\n' && c != '\r'; c = PeekByte())
            m_aBuffer.push_back(static_cast<unsigned char>(ReadByte()));
    }
    static const unsigned char kEof[] = {'%', 'E', 'O', 'F'};
    static const unsigned char kHeader[] = {'P', 'D', 'F', '-'};
    uint32_t length = SpanFrom(start);
    // The first percent sign is already consumed, hence four bytes and not five. This test
    // precedes the white space mode, so the end marker produces a token in either mode; a header
    // does not.
    if (m_aBuffer.size() == 4 && std::equal(m_aBuffer.begin(), m_aBuffer.end(), kEof)) {
        Append(PDFToken(PDFTokenKind::EOF_MARKER, start, length));
    } else if (m_bCommentsAsWhiteSpace) {
        m_aBuffer.clear();
        return false;
    } else if (m_aBuffer.size() >= 7 && std::equal(kHeader, kHeader + 4, m_aBuffer.begin())) {
        // PDF-1.7 has its version in characters 4 to 6, which gives 1.7.
        std::wstring version(m_aBuffer.begin() + 4, m_aBuffer.begin() + 7);
        Append(PDFToken(PDFTokenKind::HEADER, start, length, version));
    } else {
        Append(PDFToken(PDFTokenKind::COMMENT, start, length, m_aBuffer));
    }
    return true;
}

bool PDFTokenizer::ReadWordToken(uint32_t start)
{
    for (int c = PeekByte(); c != kEnd && IsRegular(c); c = PeekByte())
        m_wszWord.push_back(static_cast<wchar_t>(ReadByte()));
    if (m_wszWord.empty()) {
        if (PeekByte() != kEnd)
            return false; // a stray ')': nothing is consumed
        Append(PDFToken(PDFTokenKind::END_OF_INPUT, m_nPosition, 0));
        // The end of input yields one token; after this flag is set ReadToken reads nothing more.
        m_bEndOfInput = true;
        return true;
    }
    uint32_t length = SpanFrom(start);
    for (const Keyword& keyword : kKeywords) {
        if (m_wszWord == keyword.word) {
            Append(PDFToken(keyword.kind, start, length));
            return true;
        }
    }
    if (m_wszWord == L"f" || m_wszWord == L"n") {
        Append(PDFToken(PDFTokenKind::XREF_FLAG, start, length, m_wszWord));
        return true;
    }
    int32_t intValue = 0;
    // Integer goes before real, since every integer would also read as a real. One too large for
    // 32 bits fails here and becomes a REAL.
    if (ReadsWholeAs(m_wszWord, intValue)) {
        Append(PDFToken(PDFTokenKind::INTEGER, start, length, intValue));
        return true;
    }
    double realValue = 0.0;
    if (ReadsWholeAs(m_wszWord, realValue)) {
        size_t point = m_wszWord.find(L'.');
        // Digits after the point are kept with the value: 1.50 has length 4 and its point at 1,
        // which gives 2.
        size_t decimals = point == std::wstring::npos ? m_wszWord.size() : m_wszWord.size() - point - 1;
        Append(PDFToken(PDFTokenKind::REAL, start, length, realValue,
                        static_cast<int32_t>(std::min<size_t>(decimals, std::numeric_limits<int32_t>::max()))));
        return true;
    }
    Append(PDFToken(PDFTokenKind::KEYWORD, start, length, m_wszWord));
    return true;
}

// Appends at most one token and returns false when there is none to add. Without skipEol, a line
// end becomes a token of length 0 whose offset lies just after it.
bool PDFTokenizer::ReadToken(bool skipEol)
{
    // A comment taken as white space starts the white space over: the end of
    // line after it may still make an EOL token.
    for (;;) {
        if (m_bEndOfInput)
            return false;
        CheckStream();
        if (skipEol) {
            while (SkipWhiteSpaceToEol()) {
            }
        } else if (SkipWhiteSpaceToEol()) {
            Append(PDFToken(PDFTokenKind::EOL, m_nPosition, 0));
            return true;
        }
        m_wszWord.clear();
        m_aBuffer.clear();
        // Taken after the white space, so the token's offset is that of its own first byte.
        const uint32_t start = m_nPosition;
        if (PeekByte() != '%')
            return ReadOtherToken(start);
        if (ReadComment(start))
            return true;
    }
}

bool PDFTokenizer::ReadOtherToken(uint32_t start)
{
    switch (PeekByte()) {
    case '(':
        ReadLiteralString(start);
        return true;
    case '/':
        ReadName(start);
        return true;
    case '<':
        ReadByte();
        // One bracket alone does not decide: a second one opens a dictionary, anything else
        // belongs to a hex string.
        if (PeekByte() == '<') {
            ReadByte();
            Append(PDFToken(PDFTokenKind::DICT_BEGIN, start, SpanFrom(start)));
        } else {
            ReadHexString();
            Append(PDFToken(PDFTokenKind::HEX_STRING, start, SpanFrom(start), m_aBuffer));
        }
        return true;
    case '>':
        ReadByte();
        if (PeekByte() == '>') {
            ReadByte();
            Append(PDFToken(PDFTokenKind::DICT_END, start, SpanFrom(start)));
        } else {
            Append(PDFToken(PDFTokenKind::GREATER, start, SpanFrom(start)));
        }
        return true;
    case '[':
        ReadByte();
        Append(PDFToken(PDFTokenKind::ARRAY_BEGIN, start, SpanFrom(start)));
        return true;
    case ']':
        ReadByte();
        Append(PDFToken(PDFTokenKind::ARRAY_END, start, SpanFrom(start)));
        return true;
    case '{':
        ReadByte();
        Append(PDFToken(PDFTokenKind::BRACE_BEGIN, start, SpanFrom(start)));
        return true;
    case '}':
        ReadByte();
        Append(PDFToken(PDFTokenKind::BRACE_END, start, SpanFrom(start)));
        return true;
    default:
        return ReadWordToken(start);
    }
}

// Finds the next token that is not a line end, reading more into the queue when needed. Tokens
// read here stay queued even when the search fails, so nothing is lost. The caller passes the same
// eolsSeen to both of its searches, so the limit covers the reference as a whole.
bool PDFTokenizer::FindNonEol(size_t from, size_t& found, size_t& eolsSeen)
{
    for (size_t index = from;; ++index) {
        while (index >= m_queue.size()) {
            if (!ReadToken(false))
                return false;
        }
        if (!m_queue[index].Is(PDFTokenKind::EOL)) {
            found = index;
            return true;
        }
        if (++eolsSeen > kMaxFoldEols)
            return false;
    }
}

// Turns 12 0 R into one token. If the tokens do not fit the pattern, the queue keeps them in
// order, and the integers are served as plain numbers.
void PDFTokenizer::FoldReference()
{
    if (m_queue.empty() || !m_queue.front().Is(PDFTokenKind::INTEGER))
        return;
    size_t eols = 0;
    size_t second = 0;
    if (!FindNonEol(1, second, eols) || !m_queue[second].Is(PDFTokenKind::INTEGER))
        return;
    size_t third = 0;
    if (!FindNonEol(second + 1, third, eols) || !m_queue[third].Is(PDFTokenKind::REFERENCE))
        return;
    const PDFToken& first = m_queue.front();
    PDFToken& reference = m_queue[third];
    reference.SetObjectId(PDFObjectId(static_cast<uint32_t>(first.GetIntValue()),
                                      static_cast<uint32_t>(m_queue[second].GetIntValue())));
    // The length must be set before the offset, as it is computed from the old one. With 12 at
    // offset 100 and R at 105, it is 105 + 1 - 100 = 6.
    reference.SetLength(reference.GetOffset() + reference.GetLength() - first.GetOffset());
    reference.SetOffset(first.GetOffset());
    // Drops both integers and the line ends between them, leaving the reference at the front.
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(third));
}

PDFToken PDFTokenizer::TakeOrPeek(bool skipEol, bool take)
{
    CheckStream();
    // Line ends may already be queued from an earlier read ahead, so they are removed here as well
    // as skipped in ReadToken.
    if (skipEol) {
        while (!m_queue.empty() && m_queue.front().Is(PDFTokenKind::EOL))
            m_queue.pop_front();
    }
    if (m_queue.empty())
        ReadToken(skipEol);
    FoldReference();
    // Empty after a read means that the input had already ended or that a byte could not start a
    // token.
    if (m_queue.empty()) {
        Fail(PDFErr::NoTokens, take ? L"PDFTokenizer::Next() : No preprocessed tokens available."
                                    : L"PDFTokenizer::Peek() : No preprocessed tokens available.");
    }
    PDFToken token = m_queue.front();
    if (take)
        m_queue.pop_front();
    return token;
}

PDFToken PDFTokenizer::Next(bool skipEol)
{
    return TakeOrPeek(skipEol, true);
}

PDFToken PDFTokenizer::Peek(bool skipEol)
{
    return TakeOrPeek(skipEol, false);
}

// Consumes the token even if it is not an integer; value is then 0 and the result false.
bool PDFTokenizer::NextInteger(bool skipEol, int32_t& value)
{
    PDFToken token = Next(skipEol);
    value = token.Is(PDFTokenKind::INTEGER) ? token.GetIntValue() : 0;
    return token.Is(PDFTokenKind::INTEGER);
}

// Discards the front token without reading the stream; an empty queue is left as it is.
void PDFTokenizer::Pop()
{
    if (!m_queue.empty())
        m_queue.pop_front();
}

// Must be called before any token after the stream keyword is read, since bytes already turned
// into queued tokens are not returned here.
PDFToken PDFTokenizer::ReadStreamData(int64_t count)
{
    CheckStream();
    // Offsets and token lengths are 32-bit, which sets the upper bound on count.
    static const wchar_t kLengthError[] = L"Failed to parse stream data, expected length error";
    if (count < 0 || count > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        Fail(PDFErr::ParseFailed, kLengthError);
    uint32_t start = m_nPosition;
    if (count == 0)
        return PDFToken(PDFTokenKind::STREAM_DATA, start, 0, PDFBytes());
    // Read in chunks, so that a length beyond the data allocates no more
    // than the data that is there.
    PDFBytes data;
    uint64_t remaining = static_cast<uint64_t>(count);
    while (remaining > 0) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, kStreamChunk));
        size_t have = data.size();
        data.resize(have + chunk);
        m_pStream->read(reinterpret_cast<char*>(data.data() + have), static_cast<std::streamsize>(chunk));
        if (m_pStream->fail() || m_pStream->bad())
            Fail(PDFErr::ParseFailed, kLengthError);
        remaining -= chunk;
    }
    // The direct read does not pass through ReadByte, so the counter has to catch up here for
    // later offsets to be right.
    m_nPosition += static_cast<uint32_t>(count);
    return PDFToken(PDFTokenKind::STREAM_DATA, start, static_cast<uint32_t>(count), std::move(data));
}

} // namespace QelPDFCoreLib
