// New indirect objects of a document being written: registration in the
// update revision, and the FlateDecode streams that font entries refer to.
#pragma once

#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/XRefTable.h"

#include <memory>

namespace QelPDFCoreLib {

// Registers the object in the update revision of the document; the document
// owns it from then on.
template <typename T>
T* RegisterNewObject(PDFDoc* doc, std::unique_ptr<T> object)
{
    object->SetDoc(doc);
    object->SetIsDirect(false);
    doc->GetXRefTable()->AddNewObject(object.get());
    return object.release();
}

// Stores the bytes FlateDecode-encoded in the stream the key refers to (with
// reuse, when it already refers to one) or in a new registered stream, and
// points the key at it. A failure of the last step raises code 3 with the
// refusal text and the cause inside.
PDFStreamContent* StoreFlateStream(PDFDictionary& owner, const std::wstring& key, const PDFBytes& bytes, bool reuse,
                                   const wchar_t* refusal, const wchar_t* className, const wchar_t* method);

} // namespace QelPDFCoreLib
