// What signing changes in a document: the catalog's version and extensions
// and the preparation of a new signature.
#include "pdfcore/PDFDoc.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSigner.h"

namespace QelPDFCoreLib {

// Needs a loaded file that is not yet marked as written. The signer's settings are checked before
// anything is inserted, and outside the try block, so that its exceptions reach the caller
// unchanged.
PDFSignatureInfo PDFDoc::PrepareSignature(PDFSigner& signer)
{
    m_pLog->Debug(L"Entering <PrepareSignature>");
    if (m_pFile == nullptr || m_pFile->IsWritten())
        ThrowCoreError(*m_pLog, 8, L"");
    signer.CheckSettings(this);
    try {
        PDFSignatureInfo info = signer.InsertSignature(this);
        // The cached list does not hold the new signature, so the next GetSignatures has to walk
        // the fields again. If the insertion throws, the cache is left as it was.
        m_bSignaturesEnumerated = false;
        m_pFile->SetWritten(false);
        return info;
    } catch (...) {
        RethrowAsCoreError(*m_pLog, 6, L"PrepareSignature: Unknown exception occurred");
    }
}

// Only ever raises the version; a request for the current or a lower one changes nothing.
void PDFDoc::ElevatePDFVersion(int32_t major, int32_t minor)
{
    m_pLog->Debug(L"Entering <ElevatePDFVersion>");
    int32_t currentMajor = 0;
    int32_t currentMinor = 0;
    GetPDFVersion(currentMajor, currentMinor);
    // The minor number counts only when the major ones are equal: 2.0 is above 1.7 although 0 is
    // less than 7, while 1.5 leaves 1.7 alone.
    if (major > currentMajor || (major == currentMajor && minor > currentMinor)) {
        const std::wstring text = std::to_wstring(major) + L"." + std::to_wstring(minor);
        PDFDictionary* catalog = GetRoot(-1);
        // The entry is deliberately looked at unresolved: only a name standing directly in the
        // catalog is changed in place, and anything else under that key is replaced by a new name.
        auto* version = dynamic_cast<PDFName*>(catalog->GetEntry(L"Version"));
        if (version != nullptr)
            version->SetValue(text);
        else
            catalog->SetDictEntry(L"Version", new PDFName(text), true);
    }
    m_pLog->Debug(L"Exiting <ElevatePDFVersion>");
}

// Works down from the catalog to Extensions and then to the dictionary under the prefix, creating
// what is missing at each step, and finally sets the two values. The level is stored as given,
// even if a higher one was there.
void PDFDoc::AddExtension(const std::wstring& prefix, const std::wstring& baseVersion, int32_t level)
{
    m_pLog->Debug(L"Entering <AddExtension>");
    PDFDictionary* catalog = GetRoot(-1);
    // Resolved in the update revision, so that what is found can change.
    const auto child = [this](PDFDictionary* parent, const std::wstring& key) -> PDFDictionary* {
        PDFDictionary* found = nullptr;
        // An entry that cannot be resolved counts as missing, so a damaged reference leads to a
        // new dictionary and not to a failed call.
        try {
            found = ResolvePDFObj<PDFDictionary>(parent->GetEntry(key), this);
        } catch (const PDFException&) {
            found = nullptr;
        }
        // A dictionary that cannot be edited is no use here, since entries are about to be set in
        // it; nullptr makes the caller put a new one under the same key.
        return found != nullptr && found->isEditable() ? found : nullptr;
    };
    PDFDictionary* extensions = child(catalog, L"Extensions");
    if (extensions == nullptr) {
        m_pLog->Debug(L"Creating Extensions dictionary ...");
        extensions = new PDFDictionary();
        catalog->SetDictEntry(L"Extensions", extensions, true);
    }
    PDFDictionary* developer = child(extensions, prefix);
    bool created = false;
    if (developer == nullptr) {
        m_pLog->LogF(2, L"Creating %ls dictionary ...", prefix.c_str());
        developer = new PDFDictionary();
        extensions->SetDictEntry(prefix, developer, true);
        created = true;
    }
    auto* base = dynamic_cast<PDFName*>(developer->GetEntry(L"BaseVersion"));
    if (base != nullptr && !created) {
        // Sets the value only if it differs, so that repeating the call with the same arguments
        // leaves the existing object untouched.
        if (base->GetValue() != baseVersion)
            base->SetValue(baseVersion);
    } else {
        m_pLog->Info(L"Creating BaseVersion name ...");
        developer->SetDictEntry(L"BaseVersion", new PDFName(baseVersion), true);
    }
    auto* extensionLevel = dynamic_cast<PDFInteger*>(developer->GetEntry(L"ExtensionLevel"));
    if (extensionLevel != nullptr) {
        if (extensionLevel->GetValue() != level)
            extensionLevel->SetValue(level);
    } else {
        m_pLog->Info(L"Creating ExtensionLevel integer ...");
        developer->SetDictEntry(L"ExtensionLevel", new PDFInteger(level), true);
    }
}

} // namespace QelPDFCoreLib
