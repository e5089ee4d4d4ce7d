/*
 * Walks a byte range element by element. The untagged Next parses and checks a header and alone
 * moves the reader forward; the other two calls add a tag test, and ReadWholeElement requires one
 * element with nothing after it.
 */
#include "DerReader.h"

namespace qelwin {

bool DerReader::Next(DerElement& element) {
    const size_t left = static_cast<size_t>(m_end - m_data);
    if (left < 2 || (m_data[0] & 0x1F) == 0x1F)
        return false;
    size_t header = 2;
    size_t length = m_data[1];
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 4 || left < 2 + count)
            return false;
        // DER writes a length in as few bytes as it takes, and in the long
        // form only from 128 on.
        if (m_data[2] == 0)
            return false;
        // The bytes 04 82 01 00 give count 2, length 0x0100 = 256 and, below, header 4.
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | m_data[2 + i];
        if (length < 0x80)
            return false;
        header += count;
    }
    // The count check above keeps header within left, so this subtraction cannot wrap.
    if (length > left - header)
        return false;
    element.tag = m_data[0];
    element.start = m_data;
    element.content = m_data + header;
    element.contentLength = length;
    element.totalLength = header + length;
    m_data += element.totalLength;
    return true;
}

bool DerReader::Next(uint8_t tag, DerElement& element) {
    const uint8_t* before = m_data;
    if (!Next(element))
        return false;
    if (element.tag != tag) {
        // Next has already moved past the element, so a wrong tag puts the reader back.
        m_data = before;
        return false;
    }
    return true;
}

bool DerReader::NextIf(uint8_t tag, DerElement& element) {
    if (AtEnd() || *m_data != tag)
        return false;
    return Next(tag, element);
}

bool ReadWholeElement(const uint8_t* data, size_t length, DerElement& element) {
    DerReader reader(data, length);
    return reader.Next(element) && reader.AtEnd();
}

} // namespace qelwin
