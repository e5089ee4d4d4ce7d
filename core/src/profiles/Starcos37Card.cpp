#include "core/Starcos37Card.h"

#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

const StarcosCard::Profile Starcos37Card::kProfile = {4, "Starcos37Card", "Qel Starcos 3.7 eSign", 129909, {3, 3, 3}, 8, 6, 7};

Starcos37Card::Starcos37Card(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc) : StarcosCard(kProfile, pair, std::move(wsc)) {}

} // namespace Core
} // namespace Tarnel
