// The service control manager's helper: runs as root, serves the start
// requests of the service control calls until SIGTERM.
#include "platform/ServiceControl.h"

int main()
{
    return qelwin::RunServiceManager();
}
