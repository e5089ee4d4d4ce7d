// The card profile of card type 4 ("Qel Starcos 3.7 eSign").
#pragma once

#include <memory>

#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

class Starcos37Card : public StarcosCard {
public:
    static const Profile kProfile;

    Starcos37Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc);
};

} // namespace Core
} // namespace Tarnel
