#include "agent/FunctionCaller.h"
#include "agent/HostMain.h"

int main(int argc, char** argv)
{
    return QelREVOduroruVodu::HostMain(argc, argv, [] {
        return std::unique_ptr<QelREVOduroruVodu::CallPerformer>(new QelREVOduroruVodu::FunctionCaller);
    });
}
