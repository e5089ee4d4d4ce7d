// The document time stamp: an RFC 3161 token over the signed bytes in
// Contents, SubFilter ETSI.RFC3161, with 4400 bytes reserved.
#pragma once

#include "pades/SignerPades.h"

namespace QelTsp2Lib {
class TspClient;
}
namespace QelPDFCoreLib {
class PDFSignerDocTS;
}

namespace QelPades2Lib {

class SignerDocTimeStamp : public SignerPades {
public:
    static constexpr uint32_t kEstimateSize = 4000;

    SignerDocTimeStamp();
    ~SignerDocTimeStamp() override;

    // The token is verified against its request before it is embedded.
    void CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result) override;

    // Set by the owner before CreateSignature; nothing is owned.
    QelTsp2Lib::TspClient* tsp = nullptr;
    QelPDFCoreLib::PDFSignerDocTS* pdfSigner = nullptr;

private:
    Logger m_log{L"SignerDocTimeStamp"};
};

} // namespace QelPades2Lib
