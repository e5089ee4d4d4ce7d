// The picture of a PIN-pad reader shown beside the PIN-pad prompt: a
// Windows bitmap file (24 bits per pixel, 169 x 224 pixels), made once.
#pragma once

#include <cstdint>
#include <vector>

namespace QelTarnelMinidriver {

const std::vector<uint8_t>& ReaderPicture();

} // namespace QelTarnelMinidriver
