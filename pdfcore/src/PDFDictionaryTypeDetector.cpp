/*
 * Keeps one process-wide list of detector objects behind a reader-writer lock. CreateRegistry has
 * to run before Register or Find, which throw while the list does not exist, whereas DetectorCount
 * then answers 0. Register hands the detector over to the list, so the raw pointers that it and
 * Find return dangle once DeleteDetectors empties the list or DestroyRegistry drops it.
 */
#include "pdfcore/PDFDictionaryTypeDetector.h"

#include "pdfcore/PDFException.h"

namespace QelPDFCoreLib {
namespace {

std::shared_mutex g_registryLock;
std::unique_ptr<PDFDetectorList> g_childs;

} // namespace

AbstractPDFDictionaryTypeDetector::~AbstractPDFDictionaryTypeDetector() = default;

// Takes no lock itself: Find and Register call it with g_registryLock already held, and one thread
// must not lock a std::shared_mutex twice.
PDFDetectorList& AbstractPDFDictionaryTypeDetector::GetChilds()
{
    if (!g_childs)
        throw PDFException(L"LibraryNotInitialized - s_childs = NULL", 54, L"AbstractPDFDictionaryTypeDetector",
                           L"GetChilds");
    return *g_childs;
}

void AbstractPDFDictionaryTypeDetector::CreateRegistry()
{
    std::unique_lock<std::shared_mutex> exclusive(g_registryLock);
    if (!g_childs)
        g_childs = std::make_unique<PDFDetectorList>();
}

void AbstractPDFDictionaryTypeDetector::DeleteDetectors()
{
    std::unique_lock<std::shared_mutex> exclusive(g_registryLock);
    if (g_childs)
        g_childs->clear();
}

void AbstractPDFDictionaryTypeDetector::DestroyRegistry()
{
    std::unique_lock<std::shared_mutex> exclusive(g_registryLock);
    g_childs.reset();
}

size_t AbstractPDFDictionaryTypeDetector::DetectorCount()
{
    std::shared_lock<std::shared_mutex> shared(g_registryLock);
    return g_childs ? g_childs->size() : 0;
}

AbstractPDFDictionaryTypeDetector* AbstractPDFDictionaryTypeDetector::Find(const std::type_info& type)
{
    std::shared_lock<std::shared_mutex> shared(g_registryLock);
    for (const auto& detector : GetChilds()) {
        const AbstractPDFDictionaryTypeDetector& candidate = *detector;
        // The match is on the exact dynamic type, so a detector derived from the wanted type is
        // not found.
        if (typeid(candidate) == type)
            return detector.get();
    }
    return nullptr;
}

AbstractPDFDictionaryTypeDetector* AbstractPDFDictionaryTypeDetector::Register(
    std::unique_ptr<AbstractPDFDictionaryTypeDetector> detector)
{
    std::unique_lock<std::shared_mutex> exclusive(g_registryLock);
    PDFDetectorList& childs = GetChilds();
    childs.push_back(std::move(detector));
    return childs.back().get();
}

} // namespace QelPDFCoreLib
