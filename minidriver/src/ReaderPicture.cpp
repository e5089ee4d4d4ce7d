#include "ReaderPicture.h"

#include <cstddef>

namespace QelTarnelMinidriver {
namespace {

constexpr int kWidth = 169;
constexpr int kHeight = 224;
constexpr int kRowBytes = (kWidth * 3 + 3) / 4 * 4;
constexpr uint32_t kHeaderBytes = 14 + 40;
constexpr uint32_t kFileBytes = kHeaderBytes + kRowBytes * kHeight;

struct Colour {
    uint8_t r, g, b;
};

class Canvas {
public:
    Canvas() : pixels_(static_cast<size_t>(kWidth) * kHeight, Colour{255, 255, 255}) {}

    // Top-down coordinates.
    void Fill(int x, int y, int width, int height, Colour colour)
    {
        for (int row = y; row < y + height && row < kHeight; ++row)
            for (int column = x; column < x + width && column < kWidth; ++column)
                pixels_[static_cast<size_t>(row) * kWidth + column] = colour;
    }

    std::vector<uint8_t> Bitmap() const
    {
        std::vector<uint8_t> file(kFileBytes, 0);
        auto put = [&file](size_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put(2, kFileBytes, 4);
        put(10, kHeaderBytes, 4);
        put(14, 40, 4);
        put(18, kWidth, 4);
        put(22, kHeight, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, kRowBytes * kHeight, 4);
        put(38, 2835, 4);
        put(42, 2835, 4);
        // Rows bottom-up, pixels as blue, green, red.
        for (int row = 0; row < kHeight; ++row) {
            size_t at = kHeaderBytes + static_cast<size_t>(kHeight - 1 - row) * kRowBytes;
            for (int column = 0; column < kWidth; ++column, at += 3) {
                const Colour& c = pixels_[static_cast<size_t>(row) * kWidth + column];
                file[at] = c.b;
                file[at + 1] = c.g;
                file[at + 2] = c.r;
            }
        }
        return file;
    }

private:
    std::vector<Colour> pixels_;
};

std::vector<uint8_t> DrawReader()
{
    Canvas canvas;
    const Colour body{58, 64, 74}, display{170, 205, 160}, key{225, 228, 232}, cancel{200, 60, 50},
        clear{230, 190, 60}, confirm{60, 160, 80}, slot{30, 30, 34};
    canvas.Fill(14, 6, 141, 212, body);
    canvas.Fill(44, 6, 81, 6, slot);
    canvas.Fill(28, 24, 113, 40, display);
    canvas.Fill(36, 40, 50, 6, Colour{70, 90, 70});
    // Digits 1-9 and 0 in a 3 x 4 grid; the last row's sides are blank.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            if (row < 3 || column == 1)
                canvas.Fill(32 + column * 37, 78 + row * 26, 31, 20, key);
    canvas.Fill(32, 186, 31, 18, cancel);
    canvas.Fill(69, 186, 31, 18, clear);
    canvas.Fill(106, 186, 31, 18, confirm);
    return canvas.Bitmap();
}

} // namespace

const std::vector<uint8_t>& ReaderPicture()
{
    static const std::vector<uint8_t> picture = DrawReader();
    return picture;
}

} // namespace QelTarnelMinidriver
