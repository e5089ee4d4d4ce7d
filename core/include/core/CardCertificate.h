// DER bytes of a certificate exported from the card.
#pragma once

#include "core/CardBytes.h"

namespace Tarnel {
namespace Core {

class CardCertificate : public CardBytes {
public:
    using CardBytes::CardBytes;
};

} // namespace Core
} // namespace Tarnel
