// The card profile of card type 3 ("Qel Starcos 3 eSign").
#pragma once

#include <memory>

#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

class Starcos35eSignCard : public StarcosCard {
public:
    static const Profile kProfile;

    Starcos35eSignCard(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
    // Copies the eSign PIN-state flags along with the base cache.
    bool CopyCachedData(Card* other) override;
};

} // namespace Core
} // namespace Tarnel
