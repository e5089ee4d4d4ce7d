#include "core/Starcos35eSignCard.h"

#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

const StarcosCard::Profile Starcos35eSignCard::kProfile = {3, "Starcos35eSignCard", "Qel Starcos 3 eSign", 57789, {3, 5, 3}, 8, 6, 6};

Starcos35eSignCard::Starcos35eSignCard(ReaderCardPair* pair, std::unique_ptr<Wsc> wsc) : StarcosCard(kProfile, pair, std::move(wsc)) {}

bool Starcos35eSignCard::CopyCachedData(Card* other)
{
    if (!StarcosCard::CopyCachedData(other))
        return false;
    auto* esign = dynamic_cast<Starcos35eSignCard*>(other);
    if (esign == nullptr) {
        CoreLogError(GetCoreLogTarget(),
                     "CopyCachedData: tried to copy non-starcos35eSign card cached data to starcos35eSign card");
        return false;
    }
    pinOperationStatusRead_ = esign->pinOperationStatusRead_;
    pinPolicyRead_ = esign->pinPolicyRead_;
    return true;
}

} // namespace Core
} // namespace Tarnel
