// Any bytes as a certificate for display, and as the personal-certificate
// item that the online lookup builds from the bytes it received: the parser,
// the display texts and the item either take them or throw their own
// exceptions.
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/CertificateDisplayData.h"
#include "workers/WorkerThread.h"

#include "common/QelException.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// The items' workers live on the worker thread, whose event loop wants the
// application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "cardmanager_certificate_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

// Waits until the worker thread has handled what was posted to it so far:
// the deletion of the item's worker ends within the run.
void drainWorkerThread()
{
    static QObject* const context = [] {
        auto* created = new QObject;
        created->moveToThread(workerThread());
        return created;
    }();
    QMetaObject::invokeMethod(context, [] {}, Qt::BlockingQueuedConnection);
}

template <typename Work>
void taking(Work&& work)
{
    try {
        work();
    } catch (const CardMgrQelPKIParser::PKIParserException&) {
    } catch (const qelstd::QelException&) {
    } catch (const std::out_of_range&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    ensureApplication();
    const QByteArray der(reinterpret_cast<const char*>(data), static_cast<int>(size));
    taking([&der] {
        CertificateDisplayData display;
        display.fillFromDer(der);
        (void)display.personalSubjectLines();
    });
    taking([&der] {
        CertificateDisplayData record;
        std::unique_ptr<CPersonalCert> item(createPersonalCertFromDer(record, der));
        (void)item->objectTitle();
        (void)item->validFromTo();
        (void)item->keyType();
        (void)item->getCertTypeAcronym();
        (void)item->subjectCN();
    });
    drainWorkerThread();
    return 0;
}
