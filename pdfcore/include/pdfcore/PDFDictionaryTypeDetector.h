// Which typed dictionary class an entry map read from a file would be: a
// registry of detectors, one per class, each holding a prototype of its class
// whose entry rules give the answer. The registry lives from the engine's
// start to its stop; detectors join it on first use.
#pragma once

#include "pdfcore/PDFDictionary.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <vector>

namespace QelPDFCoreLib {

class AbstractPDFDictionaryTypeDetector;
using PDFDetectorList = std::vector<std::unique_ptr<AbstractPDFDictionaryTypeDetector>>;

class AbstractPDFDictionaryTypeDetector {
public:
    virtual ~AbstractPDFDictionaryTypeDetector();

    // The registered detectors; PDFException 54 when the engine has not
    // started. The caller holds the registry lock.
    static PDFDetectorList& GetChilds();

    // The engine's start and stop.
    static void CreateRegistry();
    static void DeleteDetectors();
    static void DestroyRegistry();
    // How many detectors are registered (0 without a registry).
    static size_t DetectorCount();

protected:
    // The first registered detector of exactly that class, or null.
    static AbstractPDFDictionaryTypeDetector* Find(const std::type_info& type);
    // Appends the detector under the exclusive lock; answers it.
    static AbstractPDFDictionaryTypeDetector* Register(std::unique_ptr<AbstractPDFDictionaryTypeDetector> detector);
};

template <typename T>
class PDFDictionaryTypeDetector : public AbstractPDFDictionaryTypeDetector {
public:
    PDFDictionaryTypeDetector() : m_pPrototype(new T()) {}

    // Whether the entries would make a valid T; references resolve through
    // the document (none: they count as unresolvable).
    static bool IsOfType(const PDFDictEntries& entries, PDFDoc* doc)
    {
        auto* detector = static_cast<PDFDictionaryTypeDetector*>(Find(typeid(PDFDictionaryTypeDetector)));
        if (detector == nullptr)
            detector = static_cast<PDFDictionaryTypeDetector*>(Register(std::make_unique<PDFDictionaryTypeDetector>()));
        return detector->Answer(entries, doc);
    }

private:
    // Re-entered on the same thread when an entry rule resolves a reference
    // whose object is parsed (and typed) in turn: the lock is recursive and
    // the prototype gets back the document it had.
    bool Answer(const PDFDictEntries& entries, PDFDoc* doc)
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        struct Reset {
            T& prototype;
            PDFDoc* previous;
            ~Reset() { prototype.SetDoc(previous); }
        } reset{*m_pPrototype, m_pPrototype->GetDoc()};
        m_pPrototype->SetDoc(doc);
        return m_pPrototype->IsValidDict(entries);
    }

    std::recursive_mutex m_mutex;
    std::unique_ptr<T> m_pPrototype;
};

} // namespace QelPDFCoreLib
