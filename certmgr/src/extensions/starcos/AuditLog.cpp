#include "certmgr/extensions/starcos/AuditLog.h"

#include "certmgr/extensions/starcos/TarnelBase.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

AuditLog::AuditLog(Card* card) : Extension<Card>(card)
{
    TarnelBase* base = TarnelBase::Of(card);
    if (!base)
        throw Exceptions::InvalidArgument(0, L"Card cannot be accessed using TarnelCore", 0, L"card");
    records_ = base->GetReaderCardPair()->GetAuditLog(false);
}

AuditLog::~AuditLog() = default;

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
