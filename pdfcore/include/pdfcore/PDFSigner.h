// What a signature puts into its document: Filter and SubFilter, the bytes
// reserved for its value, its appearance, the version and extensions it
// needs and its signature dictionary; and the insertion of the signature
// field, widget and dictionary as an incremental update.
#pragma once

#include "pdfcore/PDFSignatureInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QelPDFCoreLib {

class LogChannel;
class PDFDoc;
class PDFSignatureAppearance;
class PDFSignatureDictionary;

class PDFSigner {
public:
    PDFSigner();
    virtual void AddExtensions(PDFDoc* doc) = 0;
    virtual std::wstring GetFieldNamePrefix() = 0;
    // A new dictionary; the caller registers it with the document.
    virtual PDFSignatureDictionary* CreateSignatureDictionary() = 0;
    virtual void LogSettings() = 0;
    virtual ~PDFSigner();
    PDFSigner(const PDFSigner&) = delete;
    PDFSigner& operator=(const PDFSigner&) = delete;

    // PDFCoreException 3 for a missing Filter, SubFilter or appearance; then
    // the appearance's placement check.
    void CheckSettings(PDFDoc* doc);
    void SetContentsByteSize(int32_t size);
    // Keeps a clone of the appearance.
    void SetAppearance(const PDFSignatureAppearance& appearance);
    // The signature dictionary, field and widget added and written as an
    // update of the document's file, with the ByteRange final.
    PDFSignatureInfo InsertSignature(PDFDoc* doc);

    int32_t m_contentsByteSize = 0;
    std::wstring m_filter = L"Adobe.PPKMS";
    std::wstring m_subfilter;
    std::unique_ptr<PDFSignatureAppearance> m_appearance;

protected:
    const LogChannel& Log() const { return *m_pLog; }

private:
    std::wstring UniqueFieldName(PDFDoc* doc, const std::vector<std::wstring>& names);

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
