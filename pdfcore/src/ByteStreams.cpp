/*
 * Lets code written for standard streams read from and write to byte vectors in memory. The input
 * stream lays its get area directly over the caller's vector, without a copy, so that vector must
 * outlive the stream and must not reallocate while bound. The output stream appends what it is
 * given to a vector of its own.
 */
#include "pdfcore/ByteStreams.h"

namespace QelPDFCoreLib {

ByteInputStream::ByteInputStream(const PDFBytes& bytes) : std::istream(nullptr)
{
    // The base is constructed with a null buffer because m_buffer does not exist yet at that
    // point. Attaching it here also clears the bad state that a null buffer sets.
    m_buffer.Bind(bytes);
    rdbuf(&m_buffer);
}

void ByteInputStream::Bind(const PDFBytes& bytes)
{
    m_buffer.Bind(bytes);
    // A stream read to its end keeps its eof and fail bits, which would block reads of the new
    // bytes.
    clear();
}

void ByteInputStream::Buffer::Bind(const PDFBytes& bytes)
{
    // The get area only reads; the const is the vector's, not the stream's.
    char* begin = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
}

std::streambuf::pos_type ByteInputStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                          std::ios_base::openmode which)
{
    if ((which & std::ios_base::in) == 0)
        return pos_type(off_type(-1));
    off_type base = 0;
    if (way == std::ios_base::cur)
        base = gptr() - eback();
    else if (way == std::ios_base::end)
        base = egptr() - eback();
    // With 10 bytes bound, an offset of -3 from the end becomes position 7; seekpos does the range
    // check.
    return seekpos(pos_type(base + offset), which);
}

std::streambuf::pos_type ByteInputStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    const off_type at = position;
    // A position equal to the size is valid and means end of input; anything beyond it fails and
    // leaves the read position as it was.
    if ((which & std::ios_base::in) == 0 || at < 0 || at > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return position;
}

ByteOutputStream::ByteOutputStream(size_t expected) : std::ostream(nullptr)
{
    m_buffer.bytes.reserve(expected);
    rdbuf(&m_buffer);
}

std::streambuf::int_type ByteOutputStream::Buffer::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        bytes.push_back(static_cast<unsigned char>(c));
    // For an eof argument nothing is appended, and not_eof turns the result into a value that does
    // not signal failure.
    return traits_type::not_eof(c);
}

std::streamsize ByteOutputStream::Buffer::xsputn(const char* data, std::streamsize count)
{
    bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(data),
                 reinterpret_cast<const unsigned char*>(data) + count);
    return count;
}

} // namespace QelPDFCoreLib
