// The trace scope of the application object's operations: entry and exit
// logged under the operation's qualified name.
#pragma once

#include "pki2/Log.h"

#define QELPKI2_GUI_SCOPE(name)                                                                                \
    auto qelFuncScope_ = ::QelPKI2Lib::Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::QelPKI2_GUI::" name, \
                                                          ::QelPKI2Lib::Log::LevelDebug)
