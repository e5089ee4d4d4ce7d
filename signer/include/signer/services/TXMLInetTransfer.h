// The transfer of the authority's XML messages: sent as "text/xml".
#pragma once

#include "signer/services/TInetTransfer.h"

class TXMLInetTransfer : public TInetTransfer {
public:
    TXMLInetTransfer() { SetContentType("text/xml"); }
};
