// The transfer of time-stamp requests. The request's type ends with its own
// line end, so the header line is followed by one more.
#pragma once

#include "signer/services/TInetTransfer.h"

class TTSAInetTransfer : public TInetTransfer {
public:
    TTSAInetTransfer() {
        SetContentType("application/timestamp-query\r\n");
        SetAnswerContentType("application/timestamp-reply");
    }
};
