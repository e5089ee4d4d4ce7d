// The dictionary object and base of every typed dictionary and of the
// stream: owned values under keys kept in ascending order, with the validity
// hooks through which typed dictionaries state what they accept.
#pragma once

#include "pdfcore/PDFObj.h"

#include <map>
#include <string>

namespace QelPDFCoreLib {

// Keys ordered by their character codes taken as unsigned numbers.
struct PDFKeyLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

using PDFDictEntries = std::map<std::wstring, PDFObj*, PDFKeyLess>;

class PDFDictionary : public PDFNonPrimitiveObj {
public:
    explicit PDFDictionary(const PDFToken* token = nullptr);
    PDFDictionary(const PDFDictionary& other);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    ~PDFDictionary() override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFDictionary* Clone() const override;
    void ClearDirty() override;
    void SetDoc(PDFDoc* doc) override;
    void SetRevision(int32_t revision) override;
    bool IsEqual(const PDFObj* other) const override;
    int CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const override;
    void Decrypt() override;
    void SetParent(PDFObj* parent) override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
    PDFBytes Encode(uint32_t& offset) override;
    virtual bool ReplaceChildObj(PDFObj* oldValue, PDFObj* newValue);
    virtual bool IsEncryptedEntry(const std::wstring& key) const;
    // Detaches the value (the caller fetched it and owns it now).
    virtual void Remove(const std::wstring& key);
    // Deletes the value.
    virtual void Delete(const std::wstring& key);
    virtual bool IsValidEntry(const std::wstring& key, const PDFObj* value) const;
    virtual bool CanSetDict(const PDFDictionary* other) const;
    virtual bool IsValidDict(const PDFDictEntries& entries) const;
    virtual bool IsMandatoryEntry(const std::wstring& key) const;

    PDFObj* GetEntry(const std::wstring& key) const;
    // The same value objects; the copy owns none of them.
    PDFDictEntries GetEntries() const { return m_entries; }
    // The name value under the key, following references.
    std::wstring GetDictEntryValue(const std::wstring& key);

    void SetDictEntry(const std::wstring& key, PDFObj* value, bool deleteOld);
    void SetDictEntryUnchecked(const std::wstring& key, PDFObj* value, bool deleteOld);
    // Replaces all entries; the dictionary takes over the given values.
    void SetDict(const PDFDictEntries& entries, bool deleteOld);

protected:
    // For the stream, an empty dictionary of another kind.
    explicit PDFDictionary(int32_t type) : PDFNonPrimitiveObj(type) {}

private:
    PDFDictEntries m_entries;
};

} // namespace QelPDFCoreLib
