// The picture files a visible signature may show (JPEG, PNG, GIF), decoded
// from memory into 8-bit samples: rows top to bottom, no padding, three
// bytes per RGB pixel or one per grey pixel, and an alpha raster of one byte
// per pixel when the picture has transparency.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>

namespace QelPDFCoreLib {

enum class ImageFormat { NotSupported, JPEG, GIF, PNG };

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool grey = false;
    PDFBytes samples;
    PDFBytes alpha; // empty when the picture is opaque
};

// The largest picture decoded, in pixels; a larger one is refused before
// any sample buffer is allocated.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// The code of every decoding failure.
constexpr int32_t kImageDecodeError = 2;

// By the first eight bytes (missing bytes count as 0).
ImageFormat DetectImageFormat(const PDFBytes& bytes);

// PDFException 2 "Bad JPEG image format", "Unsupported JPEG image components
// count" or "JPEG image has zero width or height" (class "PDFImageXO",
// method "DecodeJPEG"); StdLibException 100 for an empty buffer.
DecodedImage DecodeJpegImage(const PDFBytes& bytes);
// PDFException 2 "Bad PNG image format" (method "DecodePNG");
// StdLibException 100 for an empty buffer.
DecodedImage DecodePngImage(const PDFBytes& bytes);
// The first image of a GIF with its transparent colour as alpha; false for
// a file that is damaged, has no image or no colour table.
bool GifToRgb(const PDFBytes& bytes, DecodedImage& image);

// Whether width x height stays within kMaxImagePixels (and is not zero).
bool IsDecodableSize(uint64_t width, uint64_t height);

} // namespace QelPDFCoreLib
