/*
 * Holds the library's single logging domain, created on the first call, and sets its callbacks and
 * root name.
 */
#include "ocsp/OcspLogging.h"

namespace QelOcsp2Lib {

QelCrypt2Lib::LogDomain& OcspLogDomain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table)
{
    OcspLogDomain().SetLogCallbacks(table);
    OcspLogDomain().SetLogRootName(L"QelOcsp2");
    return true;
}

} // namespace QelOcsp2Lib
