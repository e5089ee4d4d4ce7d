// A reader of DER elements (tag, definite length, content) over a byte
// range it does not own. Every length is checked against what remains;
// indefinite lengths, lengths of more than four bytes or in more bytes
// than they need, and multi-byte tags are refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelwin {

struct DerElement {
    uint8_t tag = 0;
    const uint8_t* start = nullptr;   // the tag byte
    const uint8_t* content = nullptr; // the first content byte
    size_t contentLength = 0;
    size_t totalLength = 0; // tag, length and content
};

class DerReader {
public:
    DerReader(const uint8_t* data, size_t length) : m_data(data), m_end(data + length) {}

    bool AtEnd() const { return m_data == m_end; }
    // The next element; false (reader unchanged) when the bytes left do not
    // start with a whole one.
    bool Next(DerElement& element);
    // The next element with this tag.
    bool Next(uint8_t tag, DerElement& element);
    // The next element when its tag is this one; false, reader unchanged,
    // when another element or nothing follows.
    bool NextIf(uint8_t tag, DerElement& element);

private:
    const uint8_t* m_data;
    const uint8_t* m_end;
};

// The content of one whole element that spans exactly [data, data + length).
bool ReadWholeElement(const uint8_t* data, size_t length, DerElement& element);

} // namespace qelwin
