// The one Base64 codec (RFC 4648 standard alphabet) under every Base64 class
// of the system, each of which keeps its own name, rules and errors. A rule
// set says what a decoder does with characters outside the alphabet, with
// "=" and with a group the text leaves short; an encoder says how long its
// lines are and what ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelwin {

struct Base64DecodeRules {
    // A character that is neither in the alphabet, nor "=", nor one of
    // `blanks`: refused, passed over, or the end of the text.
    enum class Other { Refuse, Skip, Stop };
    // "=": allowed only as the last one or two characters of whole groups
    // (Strict); the end of the data (Ends); a value of its group, which it
    // ends (InGroup: a group of four starting with one is refused); or an
    // Other character (AsOther).
    enum class Padding { Strict, Ends, InGroup, AsOther };
    // A group the text leaves short (one to three characters): refused,
    // decoded as far as its characters go, or dropped.
    enum class ShortGroup { Refuse, Decode, Drop };

    Other other = Other::Refuse;
    // Characters passed over whatever `other` says (null: none).
    const char* blanks = nullptr;
    Padding padding = Padding::Strict;
    // A short group at the end of the text, and one ended by "=" (Ends).
    ShortGroup shortAtEnd = ShortGroup::Refuse;
    ShortGroup shortAtPadding = ShortGroup::Decode;
};

// Decodes `length` characters of `text` by `rules`: writes at most
// `capacity` bytes to `out` (which may be null for a size query) and
// returns how many bytes the whole text decodes to. False in `ok` when the
// rules refuse the text; nothing else is left to the caller to wipe.
size_t Base64Decode(const char* text, size_t length, const Base64DecodeRules& rules, uint8_t* out, size_t capacity,
                    bool& ok);

// At least as many bytes as `length` characters of any text decode to, for
// a buffer that one pass fills.
inline size_t Base64DecodedBound(size_t length)
{
    return length / 4 * 3 + 3;
}

struct Base64EncodeRules {
    // Characters of a line; 0: one line. A line ends after the group of
    // four that reaches the length.
    size_t lineLength = 0;
    const char* lineEnd = "\n";
    // The line end after the last line as well.
    bool endLastLine = false;
};

// The text of `length` bytes of `data`, appended to `out`.
void Base64Encode(const uint8_t* data, size_t length, const Base64EncodeRules& rules, std::string& out);
// The length of that text.
size_t Base64EncodedLength(size_t length, const Base64EncodeRules& rules);
// Writes the text (no terminator) to `out`, which holds
// Base64EncodedLength characters; returns its length.
size_t Base64EncodeInto(const uint8_t* data, size_t length, const Base64EncodeRules& rules, char* out);

} // namespace qelwin
