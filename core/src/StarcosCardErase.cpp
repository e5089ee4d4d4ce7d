// Erasing a card down to its reserved containers.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


int32_t StarcosCard::EraseCard(bool)
{
    return NotYetBuilt(ClassName(), "EraseCard");
}

} // namespace Core
} // namespace Tarnel
