// The parsed view of one PDF file: its cross-reference data of every
// revision (tables, streams and hybrid files, validated and repaired on
// request), the objects by number and revision (also those packed into
// object streams), the catalog, the version, the page tree, the signatures
// of the AcroForm field tree and the writer of incremental updates.
//
// The object model reaches the document only through GetXRefTable,
// GetObject and GetSecurityHandler; documents made for tests derive from
// this class with the protected constructor and supply those three.
#pragma once

#include "pdfcore/PDFSignatureInfo.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <istream>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace qelstd {
class QelException;
}

namespace QelPDFCoreLib {

class DSS;
class LogChannel;
class ObjectStreamIndex;
class PDFDictionary;
class PDFException;
class PDFFile;
class PDFNull;
class PDFObj;
class PDFPage;
class PDFPageTreeNode;
class PDFParser;
class PDFSecurityHandler;
class PDFSigner;
class PDFStreamContent;
class PDFXRefSection;
class XRefTable;
struct XRefRecord;

class PDFDoc {
public:
    // Loads the file's cross-reference data; PDFException "PDFDoc ctor
    // failed." (code 6) with the cause as inner exception.
    explicit PDFDoc(PDFFile* file);
    virtual ~PDFDoc();
    PDFDoc(const PDFDoc&) = delete;
    PDFDoc& operator=(const PDFDoc&) = delete;

    virtual XRefTable* GetXRefTable();
    // The object of a number as seen from a revision, owned by the document;
    // the document's shared PDFNull for a number it does not know.
    virtual PDFObj* GetObject(uint32_t number, int32_t revision, bool decrypt);
    // False when the object, or the one its chain of references leads to,
    // stands in the file unread with a value that cannot be an integer (see
    // PDFParser::ValueMayBeIntegerAt); an object of an object stream is
    // taken from its stream first. True whenever only a reading can tell.
    // With `outsideObjectStreams` (an object stream's Length) false also
    // when the chain leads into an object stream.
    bool MayBeInteger(uint32_t number, int32_t revision, bool outsideObjectStreams = false);
    // The handler the document was opened with; null when not encrypted.
    virtual PDFSecurityHandler* GetSecurityHandler();
    // Strings and streams are encrypted when written and decrypted when read.
    bool IsEncrypted() { return GetSecurityHandler() != nullptr; }

    PDFDictionary* GetRoot(int32_t revision);
    void GetPDFVersion(int32_t& major, int32_t& minor);
    int32_t GetRevisionCount();
    uint32_t GetFileLength() const { return m_nFileLength; }
    uint32_t GetStartxref() const { return m_nStartxref; }
    bool IsXRefStreamMode() const { return m_bXRefStreamMode; }
    PDFFile* GetFile() const { return m_pFile; }
    // The document security store of every revision.
    DSS* GetDSS() const { return m_pDSS.get(); }

    // The document takes the object and numbers it in the update revision.
    void AddNewObject(PDFObj* obj);
    // The object leaves the update revision and is direct again; the caller owns it.
    void RemoveObject(PDFObj* obj);
    bool IsSomethingDirty();

    static bool IsType(PDFObj* obj, const std::wstring& type, PDFDoc* doc);
    bool IsPage(PDFObj* obj) { return IsType(obj, L"Page", this); }
    bool IsPages(PDFObj* obj) { return IsType(obj, L"Pages", this); }

    // Page tree.
    int32_t GetPageCount();
    // 1-based; null for 0 or less and for a page the tree does not hold.
    PDFPage* GetPage(int32_t number, int32_t revision);
    double GetPageWidth(int32_t number, bool millimetres, bool asDisplayed);
    double GetPageHeight(int32_t number, bool millimetres, bool asDisplayed);

    // Signatures of the AcroForm field tree, by the end of their signed bytes.
    const std::vector<PDFSignatureInfo>& GetSignatures();
    void EnumerateSignatures();

    // Adds a signature field with its widget and a signature dictionary whose
    // Contents hole the caller fills, written as an update of the file.
    PDFSignatureInfo PrepareSignature(PDFSigner& signer);
    // Raises the catalog's Version to major.minor when that is later.
    void ElevatePDFVersion(int32_t major, int32_t minor);
    // Records a developer extension in the catalog's Extensions.
    void AddExtension(const std::wstring& prefix, const std::wstring& baseVersion, int32_t level);

    // Writes the loaded bytes and an incremental update holding every changed
    // object (the signature dictionary last when there is one).
    void WriteRevision(std::ostream& out, bool hasSignature, uint32_t signatureNumber);
    // The update alone, for a file whose bytes so far are `start` long.
    void WriteUpdate(std::ostream& out, uint64_t start, bool hasSignature, uint32_t signatureNumber);

protected:
    // A document without a file, for documents made by tests.
    PDFDoc();

private:
    class Writer;

    void CheckIs() const;
    void Load();
    void Release();
    uint32_t SeekLastStartxref();
    int SetOffsetAndGetChar(int64_t offset);
    void LoadXRefTable();
    void ParseXRefSection(PDFXRefSection& section, PDFParser& parser, bool& encrypt, uint32_t& xrefStm,
                          uint32_t& prev, bool& hasXRefStm, bool& hasPrev);
    void ParseXRefStream(uint32_t offset, bool& encrypt, uint32_t& prev, bool& hasPrev);
    void TakeTrailerEntries(PDFDictionary& source, bool& encrypt, const wchar_t* method, const wchar_t* rootText,
                            const wchar_t* infoText);
    void AddRecord(PDFParser& parser, uint32_t number, XRefRecord& record);
    void ValidateAndRepairXRefData(PDFParser& parser, uint32_t& number, XRefRecord& record);
    void LoadSecurityHandler();
    // One object asked for: its number, the revision as asked and that
    // revision made absolute.
    struct Request {
        uint32_t number;
        int32_t revision;
        int32_t absolute;
        bool decrypt;
    };
    class ChainScope;
    // The object when its reading is settled (read, answered null or failed:
    // the failure is thrown), null while it is to be read.
    PDFObj* Settled(const XRefRecord* record, uint32_t number, int32_t absolute);
    PDFObj* Resolve(const Request& request);
    PDFObj* ReadInChain(const Request& request);
    bool GivesUp(uint64_t refusals);
    std::unique_ptr<PDFObj> Read(const Request& request);
    PDFObj* KeepObject(const Request& request, std::unique_ptr<PDFObj> object);
    void KeepFailure(const Request& request, const qelstd::QelException& failure);
    // Objects are added or removed: what was kept of readings may not hold.
    void ForgetReadings();
    std::unique_ptr<PDFObj> GetObjectFromObjectStream(uint32_t number, int32_t revision, XRefRecord& record);
    const ObjectStreamIndex& IndexOf(uint32_t number, int32_t absolute, const PDFStreamContent& stream, int32_t count,
                                     std::unique_ptr<ObjectStreamIndex>& unkept);
    std::unique_ptr<PDFObj> ParseRecordObject(uint32_t number, int32_t revision, bool decrypt, XRefRecord& record);
    PDFPage* ExplorePageTreeNode(int32_t number, int64_t& counter, PDFPageTreeNode* node,
                                 std::set<const PDFObj*>& visited);
    double PageExtent(int32_t number, bool millimetres, bool asDisplayed, bool width);
    void EnumerateSignaturesCore();
    void ProcessSignatureField(PDFDictionary* field, const std::wstring& parentName,
                               std::set<const PDFObj*>& visited);

    std::istream* m_pInput = nullptr;
    uint32_t m_nFileLength = 0;
    uint32_t m_nStartxref = 0;
    std::unique_ptr<XRefTable> m_pXRefTable;
    bool m_bXRefStreamMode = false;
    bool m_bEncrypted = false;
    std::unique_ptr<PDFNull> m_pNullObject;
    PDFFile* m_pFile = nullptr;
    std::unique_ptr<DSS> m_pDSS;
    std::vector<PDFSignatureInfo> m_signatures;
    std::unique_ptr<PDFSecurityHandler> m_pSecurityHandler;
    bool m_bSignaturesEnumerated = false;
    std::unique_ptr<LogChannel> m_pLog;
    // Objects whose parse is under way: a request for one of them comes
    // from its own data (a stream whose Length names itself, an object
    // stream that lists itself) and is refused.
    std::set<uint32_t> m_loading;
    // The same, in the order they were asked for: the first is the reading
    // a caller started, each further one was asked for by the one before.
    std::vector<Request> m_chain;
    // When not empty, the chain gives up: these objects (innermost last)
    // are read first, each starting at depth 0, and the reading that the
    // caller started is then read again. A chain deeper than the nesting
    // bound is so read from its end, every object of it once.
    std::vector<Request> m_givenUp;
    // Objects (number, absolute revision) whose reading is settled without
    // an object kept in their record: answered the null object, or failed
    // with the failure. Asked for again they answer at once, so that reading
    // every object of a file costs each parse once however its objects refer
    // to each other; emptied when objects are added or removed.
    std::set<std::pair<uint32_t, int32_t>> m_null;
    std::map<std::pair<uint32_t, int32_t>, std::shared_ptr<const qelstd::QelException>> m_failed;
    // The lists of the object streams read (number, absolute revision), with
    // the stream object each was read from, their data within a budget:
    // each object stream is decoded once, not once for each of its objects.
    struct KeptIndex {
        const PDFStreamContent* stream;
        std::unique_ptr<ObjectStreamIndex> index;
    };
    std::map<std::pair<uint32_t, int32_t>, KeptIndex> m_objectStreams;
    size_t m_nObjectStreamBytes = 0;
};

} // namespace QelPDFCoreLib
