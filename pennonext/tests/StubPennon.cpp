// A client signing library that lacks its message function, the last name
// the extension binds: every other name is there and answers 0.
#include "PennonEntryPoints.h"

#define QEL_STUB_ENTRY(name) \
    extern "C" __attribute__((visibility("default"))) int name() { return 0; }
QEL_PENNON_ENTRY_POINTS_BEFORE_MESSAGES(QEL_STUB_ENTRY)
#undef QEL_STUB_ENTRY
