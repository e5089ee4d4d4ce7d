// A stand-in for the card model and its worker with the contract the
// application shell relies on: readers from the certificate manager's
// module list, a load that reports the state of the chosen reader, and the
// PIN entry shown with the shell's own PIN document.
#include "CModel.h"
#include "PKCS11Interface.h"
#include "PKCSWorker.h"

#include "certmgr/ModuleList.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "common/QelException.h"
#include "platform/SecureWipe.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>

#include <mutex>

#include "ModelDouble.h"

// --- the PIN dialog model -------------------------------------------------

void QelPINDialogDouble::closeClicked() { emit closeDialogClicked(); }

// --- CCardInfo -------------------------------------------------------------

CCardInfo::CCardInfo(QObject* parent) : QObject(parent) {}
int CCardInfo::pinState() const { return pinState_; }
int CCardInfo::pukState() const { return pukState_; }

// --- CModel ----------------------------------------------------------------

CModel::CModel() : QObject(nullptr) {}

CModel::~CModel()
{
    // The wipe has to come first: the string's own destructor frees its buffer without overwriting
    // it.
    wipeEnteredPin();
    delete cardInfo_;
}

void CModel::setPkcsInterface(PKCS11Interface* facade)
{
    facade_ = facade;
    emit pkcsInterfaceChanged();
}

void CModel::clearCardData() { ModelDouble::clearCount.fetch_add(1); }

QString CModel::readerName() const
{
    QelCertMgrc::Reader* reader = facade_ ? facade_->currentReader() : nullptr;
    return reader ? QString::fromStdWString(reader->GetSlotInfo().description) : QString();
}

bool CModel::cardPresent() const { return cardInfo_ != nullptr; }

void CModel::displayPINDialog()
{
    // Cleared first, so a document that fails to load or a dialog closed without a result leaves
    // no entry reported.
    pinEntered_ = false;
    QelPINDialogDouble dialogModel;
    QQmlContext context(engine_->rootContext());
    context.setContextProperty(QStringLiteral("dialogModel"), &dialogModel);
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelPINDialogs/QelPINLogin.qml")));
    QObject* window = component.create(&context);
    if (!window) {
        qWarning("%s", qPrintable(component.errorString()));
        return;
    }
    // Holds this call here while events still run: the window's closingClicked reaches
    // closeClicked(), whose closeDialogClicked quits the loop.
    QEventLoop loop;
    QObject::connect(window, SIGNAL(closingClicked()), &dialogModel, SLOT(closeClicked()));
    QObject::connect(&dialogModel, &QelPINDialogDouble::closeDialogClicked, &loop, &QEventLoop::quit);
    loop.exec();
    // Deleted while the context and dialog model its bindings use still exist; both are locals
    // that go at return.
    delete window;
    if (dialogModel.result()) {
        pinEntered_ = true;
        enteredPin_ = dialogModel.pin().toStdWString();
    }
    dialogModel.setPin(QString());
}

void CModel::wipeEnteredPin()
{
    // Overwrites the characters before clear(), which only sets the length to zero and may leave
    // them in the buffer.
    qelwin::SecureWipe(enteredPin_);
    enteredPin_.clear();
    pinEntered_ = false;
}

// --- PKCS11Interface --------------------------------------------------------

struct PKCS11Interface::Impl {
    // `listed` and `current` only point at readers obtained from `modules` and are never deleted
    // here.
    QelCertMgrc::ModuleList modules;
    qelstd::QelVector<QelCertMgrc::Reader*> listed;
    QelCertMgrc::Reader* current = nullptr;
};

PKCS11Interface::PKCS11Interface(QGuiApplication*, QQmlEngine*) : impl_(std::make_unique<Impl>()) {}

PKCS11Interface::~PKCS11Interface() = default;

void PKCS11Interface::loadModule(const std::wstring& fileName)
{
    // The program asks for the Windows module name; the tests name theirs.
    const QByteArray module = qgetenv("QEL_TEST_PKCS11_MODULE");
    // A failed load is only counted, so the caller sees no exception of this kind.
    try {
        impl_->modules.LoadModule(module.isEmpty() ? fileName : QString::fromLocal8Bit(module).toStdWString());
    } catch (const qelstd::QelException&) {
        ModelDouble::loadFailures.fetch_add(1);
    }
}

qelstd::QelVector<QelCertMgrc::Reader*>& PKCS11Interface::GetReaders(bool refresh, bool tokenPresentOnly)
{
    // Without a refresh the last list comes back as it was filtered then; `tokenPresentOnly` has
    // no effect.
    if (!refresh)
        return impl_->listed;
    // The choice goes with the old list, since positions change: with readers A (no token) and B
    // (token), a token-only refresh lists B alone and setReader(0) picks it.
    impl_->current = nullptr;
    impl_->listed.clear();
    for (QelCertMgrc::Reader* reader : impl_->modules.GetReaders(true, true))
        if (!tokenPresentOnly || reader->GetSlotInfo().IsTokenPresent())
            impl_->listed.push_back(reader);
    return impl_->listed;
}

bool PKCS11Interface::setReader(int index)
{
    // With two readers listed, 0 and 1 are accepted; -1 and 2 are refused and the earlier choice
    // stays.
    if (index < 0 || static_cast<size_t>(index) >= impl_->listed.size())
        return false;
    impl_->current = impl_->listed[static_cast<size_t>(index)];
    return true;
}

QelCertMgrc::Reader* PKCS11Interface::currentReader() const { return impl_->current; }

// Drops the choice but keeps the list, so setReader() can pick again without a refresh.
void PKCS11Interface::releaseCard() { impl_->current = nullptr; }

// --- PKCSWorker and its thread ---------------------------------------------

PKCSWorker::PKCSWorker(PKCS11Interface* facade, CModel* model) : facade_(facade), model_(model) {}

void PKCSWorker::setReader(int selectedIndex)
{
    ModelDouble::requests.fetch_add(1);
    ModelDouble::lastIndex.store(selectedIndex);
    // Error stands unless setReader() returns true, so a refused position and a caught exception
    // report alike.
    CardLoadResult::Result result = CardLoadResult::Error;
    try {
        if (facade_->setReader(selectedIndex))
            result = CardLoadResult::Success;
    } catch (const qelstd::QelException&) {
    }
    emit loadCardFinished(result);
}

namespace {

std::mutex g_threadMutex;
QThread* g_thread = nullptr;

} // namespace

QThread* GetWorkerThread()
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (!g_thread) {
        g_thread = new QThread;
        g_thread->start();
    }
    return g_thread;
}

void StopWorkerThread()
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (!g_thread)
        return;
    // quit() ends the event loop and wait() returns once the thread has finished; destroying a
    // running QThread would abort the program.
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    // Lets a later GetWorkerThread() start a new thread and a second stop return early.
    g_thread = nullptr;
}
