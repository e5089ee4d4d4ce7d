// GIF through giflib, record by record up to the first image: its size is
// checked before its raster is allocated, interlaced rows are put in display
// order, and the graphics control extension before it gives the transparent
// colour. A pixel index past the colour table is drawn black.
#include "pdfcore/ImageDecoding.h"

#include <algorithm>
#include <memory>

#include <gif_lib.h>

namespace QelPDFCoreLib {
namespace {

struct GifSource {
    const PDFBytes* bytes;
    size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t left = source->bytes->size() - source->position;
    const size_t n = std::min(left, static_cast<size_t>(std::max(count, 0)));
    std::copy_n(source->bytes->data() + source->position, n, out);
    source->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// The transparent index from a graphics control extension, else -1.
bool ReadExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK)
            return false;
        transparent = gcb.TransparentColor;
    }
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    return true;
}

bool ReadRaster(GifFileType* gif, PDFBytes& raster)
{
    const GifImageDesc& desc = gif->Image;
    const size_t width = static_cast<size_t>(desc.Width);
    const auto height = static_cast<size_t>(desc.Height);
    raster.resize(width * height);
    auto readRow = [&](size_t y) {
        return DGifGetLine(gif, raster.data() + y * width, static_cast<int>(width)) == GIF_OK;
    };
    if (!desc.Interlace) {
        for (size_t y = 0; y < height; ++y)
            if (!readRow(y))
                return false;
        return true;
    }
    static const size_t kStart[] = {0, 4, 2, 1};
    static const size_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (size_t y = kStart[pass]; y < height; y += kStep[pass])
            if (!readRow(y))
                return false;
    return true;
}

} // namespace

bool GifToRgb(const PDFBytes& bytes, DecodedImage& image)
{
    GifSource source{&bytes, 0};
    int error = 0;
    GifHandle gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif)
        return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif.get(), transparent))
                return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return false; // the trailer before any image, or garbage
        break;
    }
    if (DGifGetImageDesc(gif.get()) != GIF_OK)
        return false;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !IsDecodableSize(uint64_t(desc.Width), uint64_t(desc.Height)))
        return false;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return false;
    PDFBytes raster;
    if (!ReadRaster(gif.get(), raster))
        return false;

    const size_t tableSize = static_cast<size_t>(std::max(colours->ColorCount, 0));
    image.width = static_cast<uint32_t>(desc.Width);
    image.height = static_cast<uint32_t>(desc.Height);
    image.grey = false;
    image.samples.assign(raster.size() * 3, 0);
    image.alpha.clear();
    if (transparent >= 0)
        image.alpha.assign(raster.size(), 255);
    for (size_t i = 0; i < raster.size(); ++i) {
        const size_t index = raster[i];
        if (index < tableSize) {
            const GifColorType& c = colours->Colors[index];
            image.samples[i * 3] = c.Red;
            image.samples[i * 3 + 1] = c.Green;
            image.samples[i * 3 + 2] = c.Blue;
        }
        if (transparent >= 0 && index == static_cast<size_t>(transparent))
            image.alpha[i] = 0;
    }
    return DGifCloseFile(gif.release(), &error) == GIF_OK;
}

} // namespace QelPDFCoreLib
