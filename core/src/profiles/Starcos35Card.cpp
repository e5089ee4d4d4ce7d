#include "core/Starcos35Card.h"

#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

const StarcosCard::Profile Starcos35Card::kProfile = {2, "Starcos35Card", "Qel Starcos 3", 57789, {3, 5, 3}, 8, 4, 5};

Starcos35Card::Starcos35Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc) : StarcosCard(kProfile, pair, std::move(wsc)) {}

} // namespace Core
} // namespace Tarnel
