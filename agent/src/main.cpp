#include "agent/FunctionCaller.h"
#include "agent/HostMain.h"

int main(int argc, char** argv)
{
    using namespace QelREVOduroruVodu;
    return HostMain(argc, argv, [] { return std::unique_ptr<CallPerformer>(new FunctionCaller(MaxFrameLength())); });
}
