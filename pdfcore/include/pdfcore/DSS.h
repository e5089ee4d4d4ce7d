// The document security store: the certificates, CRLs and OCSP responses of
// the catalog's DSS in every revision, each version of an item kept once
// with the revisions in which it is current.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QelPDFCoreLib {

class LogChannel;
class PDFArray;
class PDFDoc;
class PDFObj;

class DSSData {
public:
    // PDFException 32 without a document, 22 without an object.
    DSSData(PDFDoc* doc, PDFObj* obj, PDFBytes data, int32_t notBeforeRevision, int32_t notAfterRevision);
    bool IsValid(int32_t revision) const;
    const PDFBytes& GetData() const { return m_aData; }
    PDFObj* GetObject() const { return m_pObject; }
    int32_t GetNotBeforeRevision() const { return m_nNotBeforeRevision; }
    int32_t GetNotAfterRevision() const { return m_nNotAfterRevision; }

private:
    PDFDoc* m_pDoc;
    PDFObj* m_pObject;
    PDFBytes m_aData;
    int32_t m_nNotBeforeRevision;
    int32_t m_nNotAfterRevision;
};

struct ValidationDataOptions {
    bool checkValidInRevision = false;
    int32_t validInRevision = -1;
    bool checkCreation = false;
    int32_t createdNotBeforeRevision = 0;
    int32_t createdNotAfterRevision = -1;
};

class DSS {
public:
    // The decoded bytes all items of a store may hold together (each is
    // also decoded under the Flate limit); an item past it is passed over
    // like a broken one.
    static constexpr size_t kMaxTotalDataSize = size_t{32} << 20;

    explicit DSS(PDFDoc* doc);
    ~DSS();
    DSS(const DSS&) = delete;
    DSS& operator=(const DSS&) = delete;

    void LoadValidationData();
    std::vector<PDFBytes> GetCerts(const ValidationDataOptions& options);
    std::vector<PDFBytes> GetCRLs(const ValidationDataOptions& options);
    std::vector<PDFBytes> GetOCSPs(const ValidationDataOptions& options);
    std::vector<PDFBytes> GetCerts(int32_t revision);
    std::vector<PDFBytes> GetCRLs(int32_t revision);
    std::vector<PDFBytes> GetOCSPs(int32_t revision);

private:
    void LoadList(PDFArray* array, int32_t revision, std::vector<DSSData>& list, const wchar_t* kind);
    // Adds the numbers of the objects the entry reaches.
    void MadeOf(PDFObj* entry, std::set<uint32_t>& numbers);
    // Whether the revision gives one of the objects a new version.
    bool DefinesAnyOf(int32_t revision, const std::set<uint32_t>& numbers);
    bool ValidationDataExists(const PDFBytes& data, int32_t revision, const std::vector<DSSData>& list);
    std::vector<PDFBytes> GetValidationDatas(const ValidationDataOptions& options, const std::vector<DSSData>& list,
                                             const wchar_t* kind);
    std::vector<PDFBytes> InRevision(int32_t revision, const std::vector<DSSData>& list, const wchar_t* kind);
    int32_t Absolute(int32_t revision, const wchar_t* method);

    std::vector<DSSData> m_certs;
    std::vector<DSSData> m_crls;
    std::vector<DSSData> m_ocsps;
    // Where the items of each list stand by a hash of their data: a new item
    // is compared with those of the same data only, not with every item.
    std::map<const std::vector<DSSData>*, std::unordered_multimap<size_t, size_t>> m_byData;
    PDFDoc* m_pDoc;
    std::unique_ptr<LogChannel> m_pLog;
    size_t m_nTotalData = 0;
    // Object number and first revision of the versions that failed to load.
    std::set<std::pair<uint32_t, int32_t>> m_failed;
};

} // namespace QelPDFCoreLib
