/*
 * Encodes small JPEG, PNG and GIF pictures in memory from raw pixel values. JPEG and GIF go
 * through libjpeg and giflib, while PNG is put together chunk by chunk with zlib supplying
 * compression and checksums. Encoder results aren't examined, so callers must pass sizes, pixel
 * counts and palettes that fit together.
 */
#include "ImageFiles.h"

#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

namespace QelPDFCoreLib::test {

Bytes MakeJpeg(int width, int height, int components, const Bytes& pixel)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the output itself, and the caller has to free it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // The input colour space must be set before jpeg_set_defaults, which derives the file's colour
    // space from it.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row;
    // All rows are alike, so a single one is built and handed over for each scanline.
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    while (info.next_scanline < info.image_height) {
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Pointer and size are final only after jpeg_finish_compress, hence the copy here and the free
    // after it.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

namespace {

void PutBE32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// The length counts the body alone, but the checksum covers type and body: for IHDR that is a
// length of 13 and a checksum over 17 bytes.
void PutChunk(Bytes& out, const char* type, const Bytes& body)
{
    PutBE32(out, static_cast<uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBE32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

} // namespace

Bytes MakePng(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& rawRows,
              const Bytes& palette, const Bytes& transparency)
{
    // Samples per pixel, indexed by colour type; 1 and 5 don't exist in PNG and hold 0.
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const size_t bits = size_t(width) * size_t(kChannels[colourType]) * size_t(bitDepth);
    // Rows are padded to whole bytes: three 1-bit grey pixels take (3 + 7) / 8 = 1 byte. The
    // caller's rows must be padded likewise, height * stride bytes in total.
    const size_t stride = (bits + 7) / 8;
    Bytes filtered;
    for (uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), rawRows.begin() + long(y * stride), rawRows.begin() + long((y + 1) * stride));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()));
    // compressBound gave the worst case; compress has set the real size.
    packed.resize(packedSize);

    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.push_back(static_cast<unsigned char>(bitDepth));
    header.push_back(static_cast<unsigned char>(colourType));
    // Compression method, filter method and no interlacing.
    header.insert(header.end(), {0, 0, 0});
    PutChunk(png, "IHDR", header);
    // PNG requires the palette before tRNS and both before IDAT.
    if (!palette.empty())
        PutChunk(png, "PLTE", palette);
    if (!transparency.empty())
        PutChunk(png, "tRNS", transparency);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

namespace {

int WriteToBytes(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    // Returning the full count tells giflib that the write succeeded.
    return count;
}

} // namespace

Bytes MakeGif(int width, int height, const Bytes& indices, const Bytes& palette, int transparent, bool interlaced)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
    const int colours = static_cast<int>(palette.size() / 3);
    // giflib returns null unless the number of colours is a power of two.
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i)
        map->Colors[i] = GifColorType{palette[size_t(i) * 3], palette[size_t(i) * 3 + 1], palette[size_t(i) * 3 + 2]};
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // The control extension applies to the image that follows it, so it has to precede the image
    // descriptor.
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    auto putRow = [&](int y) {
        Bytes row(indices.begin() + long(y) * width, indices.begin() + long(y + 1) * width);
        EGifPutLine(gif, row.data(), width);
    };
    if (interlaced) {
        // GIF's four passes: with 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
        // 9.
        static const int kStart[] = {0, 4, 2, 1};
        static const int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < height; y += kStep[pass])
                putRow(y);
    } else {
        for (int y = 0; y < height; ++y)
            putRow(y);
    }
    // Closing writes the trailer, so the bytes are complete only from here on. The screen has its
    // own copy of the colour map, which leaves this one to be freed.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

} // namespace QelPDFCoreLib::test
