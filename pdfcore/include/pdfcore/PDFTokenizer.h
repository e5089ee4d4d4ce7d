// Turns the bytes of a PDF file, read from a positionable narrow stream, into
// tokens with a look-ahead queue; folds "n g R" into one reference token.
// Failures are PDFException (class and method "Unknown").
#pragma once

#include "pdfcore/PDFToken.h"

#include <cstdint>
#include <deque>
#include <istream>
#include <string>

namespace QelPDFCoreLib {

bool IsWhiteSpace(int byte);
bool IsDelimiter(int byte);
bool IsRegular(int byte);

class PDFTokenizer {
public:
    // A reference fold looks past at most this many end-of-line tokens, so
    // that a run of blank lines cannot fill the queue.
    static constexpr size_t kMaxFoldEols = 1024;

    PDFTokenizer() = default;

    // Binds a stream read from its start (position 0).
    void SetStream(std::istream* stream);
    // Binds a stream the caller has already seeked to the position.
    void SetStream(std::istream* stream, uint32_t position);
    // Moves the stream and the position; queued tokens stay.
    void Seek(uint32_t position);
    // With the flag set, a comment is white space: no COMMENT or HEADER
    // token is made, and the bytes around it tokenize as if it were a blank.
    // The end-of-file marker stays a token. Off by default.
    void SetCommentsAsWhiteSpace(bool on) { m_bCommentsAsWhiteSpace = on; }

    PDFToken Next(bool skipEol);
    PDFToken Peek(bool skipEol);
    bool NextInteger(bool skipEol, int32_t& value);
    void Pop();
    // The next count bytes of the stream, read past the queue.
    PDFToken ReadStreamData(int64_t count);

    uint32_t GetPosition() const { return m_nPosition; }

private:
    void CheckStream() const;
    int PeekByte();
    int ReadByte();
    bool ReadEol();
    bool SkipWhiteSpaceToEol();
    void SkipWhiteSpace();
    bool ReadHexPair(int& value);
    bool ReadOctal(int& value);
    void ReadHexString();
    bool ReadToken(bool skipEol);
    bool ReadOtherToken(uint32_t start);
    void ReadLiteralString(uint32_t start);
    void ReadName(uint32_t start);
    bool ReadComment(uint32_t start);
    void ReadWord(uint32_t start);
    bool ReadWordToken(uint32_t start);
    void FoldReference();
    bool FindNonEol(size_t from, size_t& found, size_t& eolsSeen);
    void Append(PDFToken token) { m_queue.push_back(std::move(token)); }
    uint32_t SpanFrom(uint32_t start) const { return m_nPosition - start; }
    PDFToken TakeOrPeek(bool skipEol, bool take);

    std::istream* m_pStream = nullptr;
    std::wstring m_wszWord;
    PDFBytes m_aBuffer;
    uint32_t m_nPosition = 0;
    std::deque<PDFToken> m_queue;
    bool m_bEndOfInput = false;
    bool m_bCommentsAsWhiteSpace = false;
};

} // namespace QelPDFCoreLib
