#include "pdfcore/ImageDecoding.h"

#include <algorithm>
#include <array>

namespace QelPDFCoreLib {

ImageFormat DetectImageFormat(const PDFBytes& bytes)
{
    std::array<unsigned char, 8> head{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
    switch (head[0]) {
    case 0xFF:
        return head[1] == 0xD8 ? ImageFormat::JPEG : ImageFormat::NotSupported;
    case 'G':
        return head[1] == 'I' && head[2] == 'F' && head[3] == '8' && (head[4] == '9' || head[4] == '7') &&
                       head[5] == 'a'
                   ? ImageFormat::GIF
                   : ImageFormat::NotSupported;
    case 0x89:
        return head[1] == 'P' && head[2] == 'N' && head[3] == 'G' && head[4] == 0x0D && head[5] == 0x0A &&
                       head[6] == 0x1A && head[7] == 0x0A
                   ? ImageFormat::PNG
                   : ImageFormat::NotSupported;
    default:
        return ImageFormat::NotSupported;
    }
}

bool IsDecodableSize(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= kMaxImagePixels && height <= kMaxImagePixels / width;
}

} // namespace QelPDFCoreLib
