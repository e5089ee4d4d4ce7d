/*
 * Keeps whether a reader is an operator reader. The core is asked once, in the constructor, and
 * the answer stays fixed for the object's life; a reader without a TarnelBase is refused.
 */
#include "certmgr/extensions/starcos/ReaderInfo.h"

#include "certmgr/extensions/starcos/TarnelBase.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

ReaderInfo::ReaderInfo(Reader* reader) : Extension<Reader>(reader)
{
    TarnelBase* base = TarnelBase::Of(reader);
    if (!base)
        throw Exceptions::InvalidArgument(0, L"Reader is not managed using TarnelCore", 0, L"reader");
    operatorReader_ = base->GetReaderCardPair()->IsOperatorReader();
}

ReaderInfo::~ReaderInfo() = default;

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
