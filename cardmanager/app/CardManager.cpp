/*
 * Selects a card reader and reports how loading its card ended. Requests go to a worker on its own
 * thread as readersRequested, and the listing returns to onReadersListed, which picks a reader,
 * offers a choice or shows a message, depending on the request's purpose. A picked index goes back
 * as setReaderRequested, and onLoadCardFinished later turns the loaded reader's state into the
 * result sent with loadingFinished. The reader's name is kept between loads so that reload can
 * find the same reader again, even at another index.
 */
#include "CardManager.h"

#include "model/CModel.h"

#include "workers/CertificateViewer.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CommonDialog.h"

#include "common/QelLog.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QThread>

namespace {

// The reader buttons of the choice window ("readerButton0", "readerButton1"
// ...), as the window shows them.
int readerButtonCount(const QQuickItem* item)
{
    // Static, so the pattern is compiled once and not at each level of the recursion.
    static const QRegularExpression name(QStringLiteral("^readerButton\\d+$"));
    int count = 0;
    // A matching item counts as one and is not searched further; any other item adds the buttons
    // found below it. The item passed in is not tested itself.
    for (const QQuickItem* child : item->childItems())
        count += name.match(child->objectName()).hasMatch() ? 1 : readerButtonCount(child);
    return count;
}

} // namespace

CardManager::CardManager(QGuiApplication* app, QQmlEngine* engine)
    : QObject(nullptr), pkcs11_(new PKCS11Interface(app, engine)), model_(new CModel), engine_(engine)
{
    model_->setPkcsInterface(pkcs11_);
    model_->setEngine(engine);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    worker_ = new PKCSWorker;
    worker_->setPKCS11Interface(pkcs11_);
    worker_->setModel(model_);
    // The worker outlives the manager; it ends with its thread.
    worker_->moveToThread(workerThread());
    // Qt picks the delivery when a signal is emitted. As the worker lives in another thread, these
    // calls are queued in both directions and their arguments are copied.
    connect(this, &CardManager::setReaderRequested, worker_, &PKCSWorker::setReader);
    connect(worker_, &PKCSWorker::loadedReaderRead, this, &CardManager::onLoadedReaderRead);
    connect(worker_, &PKCSWorker::loadCardFinished, this, &CardManager::onLoadCardFinished);
    connect(this, &CardManager::readersRequested, worker_, &PKCSWorker::listReaders);
    connect(worker_, &PKCSWorker::readersListed, this, &CardManager::onReadersListed);
}

CardManager::~CardManager()
{
    // The card is released through the facade, so this has to come before the facade is deleted.
    pkcs11_->releaseCard();
    delete pkcs11_;
    delete model_;
}

bool CardManager::viewCertDetailSupported() const
{
    bool supported = false;
    // The flag counts only when the call returns 0; a failed query reads as not supported.
    return IsCertificateDetailSupported(&supported) == 0 && supported;
}

void CardManager::loadModule(const std::wstring& fileName) { pkcs11_->loadModule(fileName); }

// Forgets the card, the reader's name and the selected state together. A reload after this carries
// an empty name, which onReadersListed does not accept as a reader.
void CardManager::clearSelection()
{
    model_->clearCardData();
    readerName_.clear();
    setReaderSelected(false);
}

void CardManager::setReaderSelected(bool selected)
{
    // Leaving early on an unchanged value keeps the signal to real changes. The member is set
    // before the signal, so receivers already read the new state.
    if (readerSelected_ == selected)
        return;
    readerSelected_ = selected;
    emit readerSelectedChanged();
}

// Purpose and name travel with the request and come back in the listing, so the manager need not
// remember which request an answer belongs to.
void CardManager::requestReaders(ReaderList::Purpose purpose, const QString& name)
{
    ReaderList request;
    request.purpose = purpose;
    request.name = name;
    emit readersRequested(request);
}

void CardManager::selectReader(bool appStart)
{
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CardManager::selectReader", 5);
    clearSelection();
    requestReaders(appStart ? ReaderList::AtStart : ReaderList::Choose);
}

void CardManager::selectReaderByName(const std::wstring& readerName)
{
    clearSelection();
    requestReaders(ReaderList::ByName, QString::fromStdWString(readerName));
}

// Unlike a new selection, this keeps the reader's name and selected state and drops just the card
// data.
void CardManager::reload()
{
    model_->clearCardData();
    requestReaders(ReaderList::Reload, QString::fromStdWString(readerName_));
}

void CardManager::onReadersListed(ReaderList list)
{
    switch (list.purpose) {
    case ReaderList::Choose:
    case ReaderList::AtStart:
        if (list.listed)
            offerReaders(list);
        return;
    case ReaderList::ByName: {
        // Stays Error when the readers could not be listed; an unknown name gives NoReaderFound.
        CardLoadResult::Result result = CardLoadResult::Error;
        if (list.listed) {
            const int index = list.names.indexOf(list.name);
            if (index >= 0) {
                // The position in the list is the reader number the worker takes. Pending holds
                // back loadingFinished here, since onLoadCardFinished emits it when the load ends.
                emit setReaderRequested(index);
                result = CardLoadResult::Pending;
            } else {
                showMessageBox(tr("Card reader \"%1\" was not found.").arg(list.name), CommonDialog::Close,
                               tr("Card reader not found"));
                result = CardLoadResult::NoReaderFound;
            }
        }
        QelLog::LogDebug() << "selectReaderByName: load result " << static_cast<int>(result);
        if (result != CardLoadResult::Pending)
            emit loadingFinished(result);
        return;
    }
    case ReaderList::Reload:
        if (!list.listed)
            return;
        // The reader may have moved, so it is looked up by name: if it was at 0 and is now second,
        // index 1 is requested. An empty name or a missing reader leads to the message below.
        if (const int index = list.names.indexOf(list.name); index >= 0 && !list.name.isEmpty()) {
            emit setReaderRequested(index);
            return;
        }
        showMessageBox(tr("CardReaderDisconnected_message_text."), CommonDialog::Close,
                       tr("CardReaderDisconnected_message_title"));
        return;
    }
}

void CardManager::offerReaders(const ReaderList& list)
{
    QelLog::LogInfo() << "selectReader: Number of card readers found: " << list.names.size();
    if (list.names.isEmpty()) {
        QelLog::LogDebug() << "selectReader: No slot found.";
        showMessageBox(tr("NoReaderFound_message_text"), CommonDialog::Close, tr("NoReaderFound_message_title"));
        return;
    }
    // A single reader is taken without asking at start only. When the user asked to choose, the
    // window opens even for one reader.
    if (list.names.size() == 1 && list.purpose == ReaderList::AtStart) {
        emit setReaderRequested(0);
        QelLog::LogDebug() << "selectReader: One slot found. Setting this slot as active.";
        return;
    }
    QelLog::LogDebug() << "selectReader: Two or more slots found. Displaying slot selection window.";
    // Set before the window is created, because its QML can read these properties while it is
    // being built. The initial -1 is no valid index, so no reader is preselected.
    engine_->rootContext()->setContextProperty(QStringLiteral("cReaders"), list.labels);
    engine_->rootContext()->setContextProperty(QStringLiteral("selectedReader"), -1);
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelCommon/QelDialogChooseReader.qml")));
    if (!component.isReady())
        QelLog::LogWarning() << "selectReader: component QelDialogChooseReader.qml not ready!";
    // Creation gives null when the component is not ready, and nothing is shown then.
    QObject* window = component.create();
    if (!window)
        return;
    // The signal is declared in QML and unknown at compile time, hence the string-based
    // connection. The choice goes straight to the worker, without setReaderRequested.
    connect(window, SIGNAL(selectedReader(int)), worker_, SLOT(setReader(int)));
    // The window has to outlive this function, so it deletes itself when it is closed.
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
    QelLog::LogDebug() << "selectReader: showing QelDialogChooseReader.qml";
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        QelLog::LogDebug() << "selectReader: reader buttons: " << readerButtonCount(quick->contentItem());
        quick->show();
    }
}

void CardManager::onLoadCardFinished(CardLoadResult::Result result)
{
    // Only a successful load is examined further; other results pass through unchanged.
    if (result == CardLoadResult::Success)
        result = checkLoadedCard();
    // The name is kept whatever the result, so a reader with no usable card stays selected and can
    // be reloaded once a card is inserted.
    readerName_ = loadedReader_.name.toStdWString();
    setReaderSelected(!readerName_.empty());
    model_->setReaderName(loadedReader_.name);
    QelLog::LogDebug() << "onLoadCardFinished: load result " << static_cast<int>(result) << ", reader selected: "
                       << readerSelected_;
    emit loadingFinished(result);
}

CardLoadResult::Result CardManager::checkLoadedCard()
{
    // A missing and an unsupported card both give NoCardInserted after a message, while a token
    // that has gone gives the same result silently.
    switch (loadedReader_.state) {
    case LoadedReader::NoReader:
    case LoadedReader::Failed:
        return CardLoadResult::Error;
    case LoadedReader::TokenGone:
        return CardLoadResult::NoCardInserted;
    case LoadedReader::NoToken:
        showMessageBox(tr("CardNotPresent_message_text."), CommonDialog::Warning, tr("CardNotPresent_message_title"));
        emit model_->cardInfoChanged();
        return CardLoadResult::NoCardInserted;
    case LoadedReader::UnsupportedCard:
        showMessageBox(tr("UnsupportedCardPresent_message_text."), CommonDialog::Warning,
                       tr("UnsupportedCardPresent_message_title"));
        emit model_->cardInfoChanged();
        return CardLoadResult::NoCardInserted;
    case LoadedReader::CardPresent:
        break;
    }
    // One uninitialised code, PIN or PUK, is enough to ask. Without card information the check is
    // skipped and the load counts as a success.
    if (CCardInfo* info = model_->cardInfo();
        info && (info->pinState() == CCardInfo::NotInitialised || info->pukState() == CCardInfo::NotInitialised)) {
        CModel* model = model_;
        showDialogWindow<std::function<void()>>(
            tr("InitializeCard_question_text"), tr("InitializeCard_question_title"), CommonDialog::Help,
            [model] {
                // Looked up again when the user answers, because clearCardData may have deleted
                // the card information since the question was put.
                if (model->cardInfo())
                    emit model->cardInfo()->initCardCalled();
            },
            [model] { emit model->cardInfoChanged(); });
        // Returns without announcing the card information; the second callback above does that
        // instead.
        return CardLoadResult::CardNotInitialized;
    }
    emit model_->cardInfoChanged();
    return CardLoadResult::Success;
}
