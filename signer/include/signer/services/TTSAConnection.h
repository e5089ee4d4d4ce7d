// The connection to a time-stamp authority, with the text that describes a
// failed exchange.
#pragma once

#include "signer/services/TTSAInetTransfer.h"

#include <string>

class TTSAConnection : public TTSAInetTransfer {
public:
    // The address (without credentials); for a failure ", status: " and the result, then a line
    // with the HTTP status (-3) or the wrong content type (-8); "OK" for
    // success; last a line with the thread's system error, when there is one.
    std::string GetErrorText(int result) const;
};
