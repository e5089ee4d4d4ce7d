#include "agent/HostMain.h"

int main(int argc, char** argv)
{
    QelREVOduroruVodu::UnavailableCallPerformer performer;
    return QelREVOduroruVodu::HostMain(argc, argv, performer);
}
