// Decodes arbitrary bytes as the picture of a visible signature: the format
// is detected from the first bytes as the image XObject does, and every input
// must decode within the pixel bound or end in the decoders' own errors.
#include "common/QelException.h"
#include "pdfcore/ImageDecoding.h"

#include <cstddef>
#include <cstdint>

using namespace QelPDFCoreLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PDFBytes bytes(data, data + size);
    try {
        DecodedImage image;
        switch (DetectImageFormat(bytes)) {
        case ImageFormat::JPEG: image = DecodeJpegImage(bytes); break;
        case ImageFormat::PNG: image = DecodePngImage(bytes); break;
        case ImageFormat::GIF:
            if (!GifToRgb(bytes, image))
                return 0;
            break;
        case ImageFormat::NotSupported: return 0;
        }
        const size_t pixels = size_t(image.width) * image.height;
        if (image.samples.size() != pixels * (image.grey ? 1 : 3) || (!image.alpha.empty() && image.alpha.size() != pixels))
            __builtin_trap();
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
