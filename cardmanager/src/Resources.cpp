/*
 * Registers the compiled-in cardmanager resources, which Qt requires explicitly when they are
 * linked from a static library.
 */
#include "cardmanager/Resources.h"

#include <QtGlobal>

static void initResources() { Q_INIT_RESOURCE(cardmanager); }

void initCardManagerResources() { initResources(); }
