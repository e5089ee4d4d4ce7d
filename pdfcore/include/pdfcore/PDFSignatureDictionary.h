// The signature dictionary: Filter, SubFilter, Contents (the hex hole the
// signature is written into), ByteRange (the bytes it covers), the signing
// time M and the signer's texts. Contents is never encrypted, and M is
// written last. Base of the approval signature and the document time stamp.
#pragma once

#include "pdfcore/PDFByteRange.h"
#include "pdfcore/PDFDictionary.h"

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

class PDFArray;
class PDFHexString;

class PDFSignatureDictionary : public PDFDictionary {
public:
    using PDFObj::Encode;

    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
    bool IsEncryptedEntry(const std::wstring& key) const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    // Filter = the empty name, Contents = an empty hex string, ByteRange = [0 0].
    virtual void InitEntries();

    // Setters refuse a dictionary that is not editable (PDFException 6
    // "Object is not editable") and a value the entry rules refuse
    // ("Can't set <key>", the refusal inside).
    void SetFilter(const std::wstring& name, bool replace = true);
    void SetSubFilter(const std::wstring& name, bool replace = true);
    // Takes over the array.
    void SetByteRange(PDFArray* array, bool replace = true);
    void SetContents(const PDFBytes& bytes, bool replace = true);
    // An ASCII string ("Can't set M" when the text is not ASCII).
    void SetM(const std::wstring& text, bool replace = true);
    void SetName(const std::wstring& text, bool replace = true);
    void SetReason(const std::wstring& text, bool replace = true);
    void SetLocation(const std::wstring& text, bool replace = true);
    void SetContactInfo(const std::wstring& text, bool replace = true);

    // Null when absent.
    PDFHexString* GetContents();
    PDFBytes GetContentsValue();
    // Empty when absent or not a name.
    std::wstring GetSubFilter();
    // -1 when M is not a string holding a date.
    int64_t GetM();
    PDFByteRange GetByteRangeValue();

protected:
    explicit PDFSignatureDictionary(const PDFToken* token = nullptr) : PDFDictionary(token) {}
    explicit PDFSignatureDictionary(const PDFDictionary& other) : PDFDictionary(other) {}

private:
    void CheckSetter(const wchar_t* method) const;
    void Set(const wchar_t* key, PDFObj* value, bool replace, const wchar_t* method);
    void SetText(const wchar_t* key, const std::wstring& text, int32_t type, bool replace, const wchar_t* method);
};

} // namespace QelPDFCoreLib
