// Feeds arbitrary bytes to the signed document as a whole PDF file, with
// the repair of cross-reference entries off and on: loading, the signature
// list by SubFilter with each signature's decoded value, the level
// detection and the validation data of the document security store either
// succeed or end in one of the libraries' exceptions.
#include <pades/Signature.h>
#include <pades/SignedPades.h>

#include <common/QelException.h>
#include <pdfcore/PDFCoreLibrary.h>
#include <tsp/TspLibrary.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        QelPDFCoreLib::PDFCoreInitialize();
        return QelTsp2Lib::Initialize(1);
    }();
    (void)started;
    const std::vector<unsigned char> bytes(data, data + size);
    for (bool repair : {false, true}) {
        QelPades2Lib::SignedPades document;
        document.repairXRef = repair;
        try {
            document.Load(bytes);
            for (const auto& signature : document.GetSignatures())
                (void)signature->GetProfileName();
            document.LoadAllValidationData();
            (void)document.GetValidationDataAddedAfterLastSignature();
        } catch (const qelstd::QelException&) {
        }
    }
    return 0;
}
