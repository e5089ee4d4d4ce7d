// PNG (row type byte per row) and TIFF (differences to the pixel on the
// left, 8-bit components only) predictors. The row size is computed with
// checked arithmetic: parameters whose row would not fit 64 bits describe a
// row no data can complete. Nothing is allocated beyond the input's size,
// whatever the parameters say.
#include "PredictorDecoder.h"

#include "pdfcore/PDFException.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace QelPDFCoreLib {
namespace {

constexpr int64_t kNoWholeRow = std::numeric_limits<int64_t>::max();

struct Geometry {
    int64_t bytesPerPixel;
    int64_t rowBytes; // kNoWholeRow when the row's bits overflow
};

Geometry GeometryOf(const DecodeParams& params)
{
    // Two 32-bit factors cannot overflow 64 bits; a third can.
    const int64_t bitsPerPixel = int64_t{params.Colors} * params.BitsPerComponent;
    const int64_t bytesPerPixel = std::max<int64_t>(1, bitsPerPixel / 8);
    int64_t rowBits = 0;
    if (__builtin_mul_overflow(bitsPerPixel, int64_t{params.Columns}, &rowBits)
        || __builtin_add_overflow(rowBits, int64_t{7}, &rowBits))
        return {bytesPerPixel, kNoWholeRow};
    return {bytesPerPixel, rowBits / 8};
}

unsigned char Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// The prediction of one PNG byte from its left (a), upper (b) and upper-left
// (c) neighbours; false for an unknown type.
bool Prediction(int type, int a, int b, int c, unsigned char& predicted)
{
    switch (type) {
    case 0: predicted = 0; return true;
    case 1: predicted = static_cast<unsigned char>(a); return true;
    case 2: predicted = static_cast<unsigned char>(b); return true;
    case 3: predicted = static_cast<unsigned char>((a + b) / 2); return true;
    case 4: predicted = Paeth(a, b, c); return true;
    default: return false;
    }
}

[[noreturn]] void Fail(const wchar_t* text, const wchar_t* method)
{
    throw PDFException(text, PDFErr::Wrapped, L"Predictor", method);
}

} // namespace

PredictorDecoder::PredictorDecoder(const DecodeParams& params, uint64_t mostInput)
{
    const Geometry g = GeometryOf(params);
    m_bytesPerPixel = static_cast<size_t>(std::min<int64_t>(g.bytesPerPixel, kNoWholeRow));
    // A row longer than the input can never be complete.
    const bool rowFits = g.rowBytes > 0 && static_cast<uint64_t>(g.rowBytes) < mostInput + (params.Predictor == 2);
    if (params.Predictor == 0 || (params.Predictor == 2 && (params.BitsPerComponent != 8 || !rowFits))) {
        m_kind = Kind::PassThrough;
        return;
    }
    if (!rowFits) {
        m_kind = params.Predictor == 2 ? Kind::PassThrough : Kind::DropAll;
        return;
    }
    m_rowBytes = static_cast<size_t>(g.rowBytes);
    m_kind = params.Predictor == 2 ? Kind::Tiff : Kind::Png;
    m_inputRow = m_rowBytes + (m_kind == Kind::Png ? 1 : 0);
}

void PredictorDecoder::Write(const unsigned char* data, size_t size, const Output& out)
{
    if (m_kind == Kind::PassThrough) {
        if (size != 0)
            out(data, size);
        return;
    }
    if (m_kind == Kind::DropAll)
        return;
    while (size != 0) {
        const size_t take = std::min(size, m_inputRow - m_pending.size());
        m_pending.insert(m_pending.end(), data, data + take);
        data += take;
        size -= take;
        if (m_pending.size() == m_inputRow)
            DecodeRow(out);
    }
}

void PredictorDecoder::DecodeRow(const Output& out)
{
    const size_t bpp = m_bytesPerPixel;
    if (m_kind == Kind::Tiff) {
        unsigned char* row = m_pending.data();
        for (size_t i = bpp; i < m_rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
        out(row, m_rowBytes);
        m_pending.clear();
        return;
    }
    // PNG, undone in place: the bytes left of a position are already undone.
    const int type = m_pending[0];
    unsigned char* row = m_pending.data() + 1;
    const unsigned char* above = m_previous.empty() ? nullptr : m_previous.data() + 1;
    for (size_t i = 0; i < m_rowBytes; ++i) {
        const bool hasLeft = i >= bpp;
        const int a = hasLeft ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = hasLeft && above ? above[i - bpp] : 0;
        unsigned char predicted = 0;
        if (!Prediction(type, a, b, c, predicted))
            Fail(L"Unkown predictor type", L"DecodePredictor");
        row[i] = static_cast<unsigned char>(row[i] + predicted);
    }
    out(row, m_rowBytes);
    m_previous.swap(m_pending);
    m_pending.clear();
}

void PredictorDecoder::Finish(const Output& out)
{
    if (m_kind == Kind::Tiff && !m_pending.empty())
        out(m_pending.data(), m_pending.size());
    m_pending.clear();
}

PDFBytes DecodePredictor(const PDFBytes& bytes, const DecodeParams& params)
{
    PDFBytes out;
    out.reserve(bytes.size());
    const auto append = [&out](const unsigned char* data, size_t size) { out.insert(out.end(), data, data + size); };
    PredictorDecoder decoder(params, bytes.size());
    decoder.Write(bytes.data(), bytes.size(), append);
    decoder.Finish(append);
    return out;
}

PDFBytes EncodePredictor(const PDFBytes& bytes, const DecodeParams& params)
{
    const Geometry g = GeometryOf(params);
    if (params.Predictor == 0)
        return bytes;
    if (params.Predictor == 2) {
        PDFBytes out = bytes;
        if (params.BitsPerComponent != 8 || g.rowBytes <= 0 || g.rowBytes > static_cast<int64_t>(out.size()))
            return out;
        const auto rowBytes = static_cast<size_t>(g.rowBytes);
        const auto bpp = static_cast<size_t>(g.bytesPerPixel);
        for (size_t at = 0; at + rowBytes <= out.size(); at += rowBytes)
            for (size_t i = rowBytes - 1; i >= bpp; --i)
                out[at + i] = static_cast<unsigned char>(out[at + i] - out[at + i - bpp]);
        return out;
    }
    if (g.rowBytes <= 0 || g.rowBytes == kNoWholeRow || static_cast<int64_t>(bytes.size()) % g.rowBytes != 0)
        Fail(L"Data is not a whole number of rows", L"EncodePredictor");
    const int type = params.Predictor >= 10 && params.Predictor <= 14 ? params.Predictor - 10 : 2;
    const auto rowBytes = static_cast<size_t>(g.rowBytes);
    const auto bpp = static_cast<size_t>(g.bytesPerPixel);
    PDFBytes out;
    out.reserve(bytes.size() + bytes.size() / rowBytes);
    for (size_t at = 0; at < bytes.size(); at += rowBytes) {
        out.push_back(static_cast<unsigned char>(type));
        for (size_t i = 0; i < rowBytes; ++i) {
            const bool hasLeft = i >= bpp;
            const size_t left = hasLeft ? i - bpp : 0;
            const int a = hasLeft ? bytes[at + left] : 0;
            const int b = at >= rowBytes ? bytes[at - rowBytes + i] : 0;
            const int c = hasLeft && at >= rowBytes ? bytes[at - rowBytes + left] : 0;
            unsigned char predicted = 0;
            Prediction(type, a, b, c, predicted);
            out.push_back(static_cast<unsigned char>(bytes[at + i] - predicted));
        }
    }
    return out;
}

} // namespace QelPDFCoreLib
