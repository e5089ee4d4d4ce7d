// Feeds arbitrary bytes to the document as a whole file, with the repair of
// cross-reference entries off and on: the file opens or ends in the engine's
// own exception. An opened document is then walked as its users walk it:
// version, pages, the signature fields, the objects it lists (the first
// thousand, which covers the seeds) and an incremental save of a change.
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/XRefTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace QelPDFCoreLib;

namespace {

void Walk(PDFFile& file)
{
    PDFDoc& doc = *file.GetDoc();
    int32_t major = 0;
    int32_t minor = 0;
    doc.GetPDFVersion(major, minor);
    const int32_t pages = doc.GetPageCount();
    if (pages > 0) {
        doc.GetPage(1, -1);
        doc.GetPage(pages, -1);
    }
    for (const PDFSignatureInfo& signature : doc.GetSignatures())
        (void)signature.GetSignedEnd();
    const uint32_t last = std::min<uint32_t>(doc.GetXRefTable()->GetLastObjNum(-1), 1000);
    for (uint32_t number = 1; number <= last; ++number) {
        try {
            doc.GetObject(number, -1, true);
        } catch (const qelstd::QelException&) {
        }
    }
    doc.GetRoot(-1)->SetDictEntry(L"PageMode", new PDFName(L"UseNone"), true);
    file.WriteBuffer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFCoreInitialize();
    const PDFBytes bytes(data, data + size);
    for (bool repair : {false, true}) {
        PDFFile file;
        file.SetRepair(repair);
        try {
            file.OpenBuffer(bytes);
            Walk(file);
        } catch (const qelstd::QelException&) {
        }
    }
    return 0;
}
