// The bytes of a file storage or certificate request exported from the card.
#pragma once

#include "core/CardBytes.h"

namespace Tarnel {
namespace Core {

class CardFileStorage : public CardBytes {
public:
    using CardBytes::CardBytes;
};

} // namespace Core
} // namespace Tarnel
