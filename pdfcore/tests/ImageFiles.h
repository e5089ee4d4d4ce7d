// Small picture files made at test time with the encoders themselves (and a
// hand-made PNG writer for the colour types and depths no encoder call picks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelPDFCoreLib::test {

using Bytes = std::vector<unsigned char>;

// JPEG of width x height pixels of components 1 (grey), 3 (RGB) or 4 (CMYK),
// every pixel the given component values.
Bytes MakeJpeg(int width, int height, int components, const Bytes& pixel);

// PNG with raw rows (filter byte 0 added here) of the given colour type and
// bit depth; palette (PLTE) and transparency (tRNS) chunk bodies when not empty.
Bytes MakePng(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& rawRows,
              const Bytes& palette = {}, const Bytes& transparency = {});

// GIF of the given colour indices, rows top to bottom; a global colour table
// of RGB triples (its size a power of two); transparent index or -1.
Bytes MakeGif(int width, int height, const Bytes& indices, const Bytes& palette, int transparent,
              bool interlaced = false);

} // namespace QelPDFCoreLib::test
