/*
 * Supplies the concrete signature objects that the base class asks for while it loads a document,
 * and runs a type detection pass over the loaded list. The Create methods return raw pointers,
 * which AppendSignatures puts into the owning list.
 */
#include "pades/SignedPades.h"

#include "pades/SignatureDocTimeStamp.h"
#include "pades/SignaturePadesBES.h"
#include "pades/SignaturePadesBasic.h"
#include "pades/SignatureTypeDetector.h"
#include "pades/SignatureUnsupported.h"

namespace QelPades2Lib {

void SignedPades::LoadSignatures()
{
    if (m_signaturesLoaded)
        return;
    // The base call sets m_signaturesLoaded before detection starts. If the detector throws, list
    // and flag have to be cleared again, or the next call would return early with signatures whose
    // detection never finished.
    SignedPadesBase::LoadSignatures();
    try {
        SignatureTypeDetector().Detect(*this);
    } catch (...) {
        ClearSignatures();
        throw;
    }
}

Signature* SignedPades::CreateSignaturePadesBES(QelPDFCoreLib::PDFSignatureInfo* info)
{
    return new SignaturePadesBES(info);
}

Signature* SignedPades::CreateSignatureDocTimeStamp(QelPDFCoreLib::PDFSignatureInfo* info)
{
    return new SignatureDocTimeStamp(info);
}

Signature* SignedPades::CreateSignaturePadesBasic(QelPDFCoreLib::PDFSignatureInfo* info)
{
    return new SignaturePadesBasic(info);
}

Signature* SignedPades::CreateSignatureUnsupported(QelPDFCoreLib::PDFSignatureInfo* info)
{
    return new SignatureUnsupported(info);
}

} // namespace QelPades2Lib
