// The list of an object stream, read once: its decoded data and where each
// number it lists first stands, so that each object of the stream is found
// without the stream being decoded and its list read again (reading every
// object of a stream of n objects cost n decodings and n * n / 2 pairs).
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace qelstd {
class QelException;
}

namespace QelPDFCoreLib {

class PDFDoc;
class PDFStreamContent;

class ObjectStreamIndex {
public:
    // Decodes the stream and reads up to `count` pairs of its list, as far
    // as they are integers. A failure is kept and thrown by Find: of the
    // decoding (StdLibException OutOfBounds "Object stream is empty" for no
    // data) for every number, of the list's reading for each number not
    // listed before it.
    ObjectStreamIndex(const PDFStreamContent& stream, PDFDoc* doc, int32_t count);
    ~ObjectStreamIndex();
    ObjectStreamIndex(const ObjectStreamIndex&) = delete;
    ObjectStreamIndex& operator=(const ObjectStreamIndex&) = delete;

    enum class Place { Listed, BadPair, NotListed };
    // Where the first pair naming the number points (from First), or why
    // there is none: a pair that is not two integers came first, or none
    // names it.
    Place Find(uint32_t number, int64_t& offset) const;
    const PDFBytes& Data() const { return m_data; }

private:
    PDFBytes m_data;
    std::unique_ptr<const qelstd::QelException> m_pDecodeFailure;
    std::unordered_map<uint32_t, int64_t> m_offsets;
    bool m_bBadPair = false;
    std::unique_ptr<const qelstd::QelException> m_pFailure;
};

} // namespace QelPDFCoreLib
