// The host program with a performer that answers each call with its own text.
#include "agent/HostMain.h"

namespace {

class EchoPerformer : public QelREVOduroruVodu::CallPerformer {
public:
    std::string Perform(const std::string& callText) override { return callText; }
};

} // namespace

int main(int argc, char** argv)
{
    EchoPerformer performer;
    return QelREVOduroruVodu::HostMain(argc, argv, performer);
}
