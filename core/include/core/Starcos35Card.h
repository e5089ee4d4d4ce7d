// The card profile of card type 2 ("Qel Starcos 3").
#pragma once

#include <memory>

#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

class Starcos35Card : public StarcosCard {
public:
    static const Profile kProfile;

    Starcos35Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
};

} // namespace Core
} // namespace Tarnel
