// One exchange of the certificate workers with an authority script: the
// built request serialised and posted as XML; failures logged at level 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signer/services/TAnswerInfo.h"
#include "signer/services/TXml.h"

// True with the answer's body in `answer`.
bool PostXmlRequest(const std::string& url, TXml& request, std::vector<uint8_t>& answer);

// Logs a failed answer: its processing result and the server's words.
void LogAnswerError(int result, const TAnswerInfo& info);
