// PNG (row type byte per row) and TIFF (differences to the pixel on the
// left, 8-bit components only) predictors. Sizes are computed in 64 bits and
// nothing is allocated beyond the input's size, whatever the parameters say.
#include "pdfcore/DecodeParams.h"
#include "pdfcore/PDFException.h"

#include <cstdlib>

namespace QelPDFCoreLib {
namespace {

struct Geometry {
    int64_t bytesPerPixel;
    int64_t rowBytes;
};

Geometry GeometryOf(const DecodeParams& params)
{
    const int64_t bitsPerPixel = int64_t{params.Colors} * params.BitsPerComponent;
    const int64_t bytesPerPixel = bitsPerPixel / 8;
    return {bytesPerPixel < 1 ? 1 : bytesPerPixel, (bitsPerPixel * params.Columns + 7) / 8};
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

// The TIFF step over whole rows: add (decode) or subtract (encode) the byte
// one pixel to the left.
PDFBytes Tiff(PDFBytes bytes, const Geometry& g, const DecodeParams& params, bool decode)
{
    if (params.BitsPerComponent != 8 || g.rowBytes <= 0)
        return bytes;
    const int64_t rows = static_cast<int64_t>(bytes.size()) / g.rowBytes;
    for (int64_t row = 0; row < rows; ++row) {
        unsigned char* data = bytes.data() + row * g.rowBytes;
        if (decode) {
            for (int64_t i = g.bytesPerPixel; i < g.rowBytes; ++i)
                data[i] = static_cast<unsigned char>(data[i] + data[i - g.bytesPerPixel]);
        } else {
            for (int64_t i = g.rowBytes - 1; i >= g.bytesPerPixel; --i)
                data[i] = static_cast<unsigned char>(data[i] - data[i - g.bytesPerPixel]);
        }
    }
    return bytes;
}

} // namespace

PDFBytes DecodePredictor(const PDFBytes& bytes, const DecodeParams& params)
{
    const Geometry g = GeometryOf(params);
    if (params.Predictor == 0)
        return bytes;
    if (params.Predictor == 2)
        return Tiff(bytes, g, params, true);
    PDFBytes out;
    // A row longer than the input can never be complete.
    if (g.rowBytes <= 0 || g.rowBytes >= static_cast<int64_t>(bytes.size()))
        return out;
    const auto rowBytes = static_cast<size_t>(g.rowBytes);
    out.reserve(bytes.size() / (rowBytes + 1) * rowBytes);
    PDFBytes previous(rowBytes, 0);
    PDFBytes row(rowBytes);
    for (size_t at = 0; at + 1 + rowBytes <= bytes.size(); at += 1 + rowBytes) {
        const int type = bytes[at];
        for (size_t i = 0; i < rowBytes; ++i) {
            const bool hasLeft = static_cast<int64_t>(i) >= g.bytesPerPixel;
            const size_t left = hasLeft ? i - static_cast<size_t>(g.bytesPerPixel) : 0;
            unsigned char predicted = 0;
            if (!Prediction(type, hasLeft ? row[left] : 0, previous[i], hasLeft ? previous[left] : 0, predicted))
                Fail(L"Unkown predictor type", L"DecodePredictor");
            row[i] = static_cast<unsigned char>(bytes[at + 1 + i] + predicted);
        }
        out.insert(out.end(), row.begin(), row.end());
        previous.swap(row);
    }
    return out;
}

PDFBytes EncodePredictor(const PDFBytes& bytes, const DecodeParams& params)
{
    const Geometry g = GeometryOf(params);
    if (params.Predictor == 0)
        return bytes;
    if (params.Predictor == 2)
        return Tiff(bytes, g, params, false);
    if (g.rowBytes <= 0 || static_cast<int64_t>(bytes.size()) % g.rowBytes != 0)
        Fail(L"Data is not a whole number of rows", L"EncodePredictor");
    const int type = params.Predictor >= 10 && params.Predictor <= 14 ? params.Predictor - 10 : 2;
    const auto rowBytes = static_cast<size_t>(g.rowBytes);
    PDFBytes out;
    out.reserve(bytes.size() + bytes.size() / rowBytes);
    for (size_t at = 0; at < bytes.size(); at += rowBytes) {
        out.push_back(static_cast<unsigned char>(type));
        for (size_t i = 0; i < rowBytes; ++i) {
            const bool hasLeft = static_cast<int64_t>(i) >= g.bytesPerPixel;
            const size_t left = hasLeft ? i - static_cast<size_t>(g.bytesPerPixel) : 0;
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
