/*
 * Provides the appearance of a signature that shows nothing on the page: a rectangle and a form
 * whose box both have zero size.
 */
#include "pdfcore/PDFSigAppInvisible.h"

#include "ProcSet.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFFormXO.h"
#include "pdfcore/PDFInteger.h"

namespace QelPDFCoreLib {

PDFSigAppInvisible::PDFSigAppInvisible() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSigAppInvisible")) {}

PDFSigAppInvisible::~PDFSigAppInvisible() = default;

PDFSigAppInvisible* PDFSigAppInvisible::Clone() const
{
    // The clone is a fresh object with its own log channel; nothing is copied over.
    return new PDFSigAppInvisible();
}

PDFArray* PDFSigAppInvisible::CreateSignatureRectangle(PDFDoc*)
{
    // The caller receives a newly allocated array.
    auto* rect = new PDFIntegerArray();
    rect->Add(0).Add(0).Add(0).Add(0);
    return rect;
}

PDFFormXO* PDFSigAppInvisible::PrepareAppearanceObj(PDFDoc* doc)
{
    m_pLog->Info(L"Setting appearance");
    auto* form = new PDFFormXO();
    // The form joins the document before it is filled, so the setters work on a registered object.
    doc->AddNewObject(form);
    form->SetFormType(1);
    form->SetBBox(0, 0, 0, 0);
    // The identity matrix: no scaling, rotation or shift.
    form->SetMatrix(1, 0, 0, 1, 0, 0);
    auto* resources = new PDFDictionary();
    form->SetResources(resources);
    form->SetDictEntry(L"DR", new PDFDictionary(), true);
    resources->SetDictEntry(L"ProcSet", NewProcSet(), true);
    return form;
}

} // namespace QelPDFCoreLib
