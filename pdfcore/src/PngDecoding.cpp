// PNG through libpng: every colour type and depth is read as 8-bit grey or
// RGB, with an alpha raster when the file has an alpha channel, a colour key
// or a palette entry that is not fully opaque. 16-bit samples keep their
// high byte; no gamma is applied. libpng reports errors by jumping out of the
// decoding routine, which therefore holds no object with a destructor.
#include "common/QelException.h"
#include "pdfcore/ImageDecoding.h"
#include "pdfcore/PDFException.h"

#include <algorithm>
#include <csetjmp>

#include <png.h>

namespace QelPDFCoreLib {
namespace {

struct PngSource {
    const PDFBytes* bytes;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->bytes->size() - source->position)
        png_error(png, "read past end");
    std::copy_n(source->bytes->data() + source->position, count, out);
    source->position += count;
}

void SilentWarning(png_structp, png_const_charp) {}

[[noreturn]] void JumpOut(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

bool PaletteHasAlpha(png_structp png, png_infop info)
{
    png_bytep alphas = nullptr;
    int count = 0;
    if (!png_get_tRNS(png, info, &alphas, &count, nullptr) || alphas == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        if (alphas[i] < 255)
            return true;
    return false;
}

// Decodes into the caller's buffers; false on any libpng error.
bool RunDecoder(png_structp png, png_infop info, DecodedImage& image, PDFBytes& pixels, size_t& channels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (!IsDecodableSize(width, height))
        return false;
    image.width = width;
    image.height = height;
    image.grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                       (colourType == PNG_COLOR_TYPE_PALETTE ? PaletteHasAlpha(png, info) : hasKey);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasKey && alpha)
        png_set_tRNS_to_alpha(png);
    else if (!alpha)
        png_set_strip_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    channels = png_get_channels(png, info);
    const size_t expected = (image.grey ? 1 : 3) + (alpha ? 1 : 0);
    const size_t stride = png_get_rowbytes(png, info);
    if (channels != expected || png_get_bit_depth(png, info) != 8 || stride != size_t(width) * channels)
        return false;
    pixels.resize(stride * height);
    for (int pass = passes; pass > 0; --pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + stride * y, nullptr);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

DecodedImage DecodePngImage(const PDFBytes& bytes)
{
    if (bytes.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    PngSource source{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOut, SilentWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    DecodedImage image;
    PDFBytes pixels;
    size_t channels = 0;
    bool decoded = false;
    if (info) {
        png_set_read_fn(png, &source, ReadFromMemory);
        decoded = RunDecoder(png, info, image, pixels, channels);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!decoded)
        throw PDFException(L"Bad PNG image format", kImageDecodeError, L"PDFImageXO", L"DecodePNG");
    const bool alpha = channels == 2 || channels == 4;
    if (!alpha) {
        image.samples = std::move(pixels);
        return image;
    }
    const size_t colour = channels - 1;
    const size_t count = size_t(image.width) * image.height;
    image.samples.resize(count * colour);
    image.alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        std::copy_n(&pixels[i * channels], colour, &image.samples[i * colour]);
        image.alpha[i] = pixels[i * channels + colour];
    }
    return image;
}

} // namespace QelPDFCoreLib
