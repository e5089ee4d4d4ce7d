#include "agent/CallPerformer.h"
#include "agent/HostException.h"

namespace QelREVOduroruVodu {

std::string UnavailableCallPerformer::Perform(const std::string&)
{
    throw HostException(10010, "function calling is not available in this build");
}

} // namespace QelREVOduroruVodu
