// What performs a call: takes the call's JSON text, gives the response's.
#pragma once

#include <string>

namespace QelREVOduroruVodu {

class CallPerformer {
public:
    virtual ~CallPerformer() = default;
    // Raises a HostException when the call fails.
    virtual std::string Perform(const std::string& callText) = 0;
};

// Until function calling is present every call fails with 10010.
class UnavailableCallPerformer : public CallPerformer {
public:
    std::string Perform(const std::string& callText) override;
};

} // namespace QelREVOduroruVodu
