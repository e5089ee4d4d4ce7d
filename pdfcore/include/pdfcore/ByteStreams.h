// Streams over byte vectors without copies: an input stream that reads the
// bytes of a vector it does not own (rebindable when the vector is
// replaced), and an output stream that appends to a vector it owns.
#pragma once

#include "pdfcore/TextConversions.h"

#include <istream>
#include <ostream>
#include <streambuf>

namespace QelPDFCoreLib {

class ByteInputStream : public std::istream {
public:
    explicit ByteInputStream(const PDFBytes& bytes);
    // Reads these bytes from now on, from their start.
    void Bind(const PDFBytes& bytes);

private:
    class Buffer : public std::streambuf {
    public:
        void Bind(const PDFBytes& bytes);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };
    Buffer m_buffer;
};

class ByteOutputStream : public std::ostream {
public:
    // Room for `expected` bytes is taken at once.
    explicit ByteOutputStream(size_t expected = 0);
    PDFBytes Take() { return std::move(m_buffer.bytes); }

private:
    class Buffer : public std::streambuf {
    public:
        PDFBytes bytes;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
    };
    Buffer m_buffer;
};

} // namespace QelPDFCoreLib
