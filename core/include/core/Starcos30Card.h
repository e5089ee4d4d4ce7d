// The card profile of card type 1 ("G&D Starcos 3.0").
#pragma once

#include <memory>

#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

class Starcos30Card : public StarcosCard {
public:
    static const Profile kProfile;

    Starcos30Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
};

} // namespace Core
} // namespace Tarnel
