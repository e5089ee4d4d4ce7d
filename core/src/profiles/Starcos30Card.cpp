#include "core/Starcos30Card.h"

#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

const StarcosCard::Profile Starcos30Card::kProfile = {1, "Starcos30Card", "G&D Starcos 3.0", 57789, {3, 5, 3}, 8, 4, -1};

Starcos30Card::Starcos30Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc) : StarcosCard(kProfile, pair, std::move(wsc)) {}

} // namespace Core
} // namespace Tarnel
