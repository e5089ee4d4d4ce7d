#include "CardManager.h"

#include "model/CModel.h"

#include "workers/CardNumber.h"
#include "workers/CertificateViewer.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/gemalto/CardProperties.h"
#include "common/QelLog.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QThread>

#include <exception>

namespace {

constexpr int kLogError = 2;

QString readerDescription(QelCertMgrc::Reader* reader)
{
    return QString::fromStdWString(reader->GetSlotInfo().description);
}

// The second line of a reader's label: a Gemalto card's own card number,
// or the token's serial number (other cards, and a Gemalto card that does
// not tell its number: that is logged).
QString cardNumberLine(QelCertMgrc::Reader* reader)
{
    using QelCertMgrc::Extensions::Gemalto::CardProperties;
    try {
        if (auto* properties = reader->GetOrCreateExtension<CardProperties>())
            return FormatCardNumber(properties->GetSerialNumber());
    } catch (const QelCertMgrc::Exceptions::CardNotRecognized&) {
        throw;
    } catch (const qelstd::QelException& e) {
        logMgrcException("selectReader", e, kLogError);
    }
    const std::string serial = reader->GetTokenInfo().serialNumber;
    return QString::fromLatin1(serial.data(), static_cast<int>(serial.size()));
}

// The reader buttons of the choice window ("readerButton0", "readerButton1"
// ...), as the window shows them.
int readerButtonCount(const QQuickItem* item)
{
    static const QRegularExpression name(QStringLiteral("^readerButton\\d+$"));
    int count = 0;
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
    worker_ = new PKCSWorker;
    worker_->setPKCS11Interface(pkcs11_);
    worker_->setModel(model_);
    // The worker outlives the manager; it ends with its thread.
    worker_->moveToThread(workerThread());
    connect(this, &CardManager::setReaderRequested, worker_, &PKCSWorker::setReader);
    qRegisterMetaType<LoadedReader>("LoadedReader");
    connect(worker_, &PKCSWorker::loadedReaderRead, this, &CardManager::onLoadedReaderRead);
    connect(worker_, &PKCSWorker::loadCardFinished, this, &CardManager::onLoadCardFinished);
}

CardManager::~CardManager()
{
    pkcs11_->releaseCard();
    delete pkcs11_;
    delete model_;
}

bool CardManager::viewCertDetailSupported() const
{
    bool supported = false;
    return IsCertificateDetailSupported(&supported) == 0 && supported;
}

void CardManager::loadModule(const std::wstring& fileName) { pkcs11_->loadModule(fileName); }

void CardManager::clearSelection()
{
    model_->clearCardData();
    readerName_.clear();
    setReaderSelected(false);
}

void CardManager::setReaderSelected(bool selected)
{
    if (readerSelected_ == selected)
        return;
    readerSelected_ = selected;
    emit readerSelectedChanged();
}

QStringList CardManager::readerLabels()
{
    QStringList labels;
    for (QelCertMgrc::Reader* reader : pkcs11_->GetReaders(false, false)) {
        try {
            QString label = readerDescription(reader);
            if (reader->IsCardPresent()) {
                label += QLatin1Char('\n') + cardNumberLine(reader);
            }
            labels.append(label);
        } catch (const QelCertMgrc::Exceptions::CardNotRecognized&) {
            labels.append(tr("Unknown card reader"));
        }
    }
    return labels;
}

void CardManager::selectReader(bool appStart)
{
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CardManager::selectReader", 5);
    try {
        clearSelection();
        const auto& readers = pkcs11_->GetReaders(true, false);
        QelLog::LogInfo() << "selectReader: Number of card readers found: " << readers.size();
        if (readers.empty()) {
            QelLog::LogDebug() << "selectReader: No slot found.";
            showMessageBox(tr("NoReaderFound_message_text"), CommonDialog::Close, tr("NoReaderFound_message_title"));
            return;
        }
        if (readers.size() == 1 && appStart) {
            emit setReaderRequested(0);
            QelLog::LogDebug() << "selectReader: One slot found. Setting this slot as active.";
            return;
        }
        QelLog::LogDebug() << "selectReader: Two or more slots found. Displaying slot selection window.";
        engine_->rootContext()->setContextProperty(QStringLiteral("cReaders"), readerLabels());
        engine_->rootContext()->setContextProperty(QStringLiteral("selectedReader"), -1);
        QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelCommon/QelDialogChooseReader.qml")));
        if (!component.isReady())
            QelLog::LogWarning() << "selectReader: component QelDialogChooseReader.qml not ready!";
        QObject* window = component.create();
        if (!window)
            return;
        connect(window, SIGNAL(selectedReader(int)), worker_, SLOT(setReader(int)));
        connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
        QelLog::LogDebug() << "selectReader: showing QelDialogChooseReader.qml";
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            QelLog::LogDebug() << "selectReader: reader buttons: " << readerButtonCount(quick->contentItem());
            quick->show();
        }
    } catch (const qelstd::QelException& e) {
        logMgrcException("selectReader", e, kLogError);
        showException(e);
    }
}

CardLoadResult::Result CardManager::selectReaderInternal(const std::wstring& readerName)
{
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CardManager::selectReaderInternal", 5);
    try {
        clearSelection();
        const auto& readers = pkcs11_->GetReaders(true, false);
        for (size_t i = 0; i < readers.size(); ++i) {
            if (readers[i]->GetSlotInfo().description == readerName) {
                emit setReaderRequested(static_cast<int>(i));
                return CardLoadResult::Pending;
            }
        }
        showMessageBox(tr("Card reader \"%1\" was not found.").arg(QString::fromStdWString(readerName)),
                       CommonDialog::Close, tr("Card reader not found"));
        return CardLoadResult::NoReaderFound;
    } catch (const qelstd::QelException& e) {
        logMgrcException("selectReaderInternal", e, kLogError);
        showException(e);
        return CardLoadResult::Error;
    }
}

void CardManager::selectReaderByName(const std::wstring& readerName)
{
    const CardLoadResult::Result result = selectReaderInternal(readerName);
    QelLog::LogDebug() << "selectReaderByName: load result " << static_cast<int>(result);
    if (result != CardLoadResult::Pending)
        emit loadingFinished(result);
}

void CardManager::reload()
{
    try {
        model_->clearCardData();
        const auto& readers = pkcs11_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i) {
            if (readers[i]->GetSlotInfo().description == readerName_) {
                emit setReaderRequested(static_cast<int>(i));
                return;
            }
        }
        showMessageBox(tr("CardReaderDisconnected_message_text."), CommonDialog::Close,
                       tr("CardReaderDisconnected_message_title"));
    } catch (const QelCertMgrc::Exceptions::CardError& e) {
        logMgrcException("reload", e, kLogError);
        showException(e);
    } catch (const qelstd::QelException& e) {
        logMgrcException("reload", e, kLogError);
        showException(e);
    }
}

void CardManager::onLoadCardFinished(CardLoadResult::Result result)
{
    if (result == CardLoadResult::Success)
        result = checkLoadedCard();
    readerName_ = loadedReader_.name.toStdWString();
    setReaderSelected(!readerName_.empty());
    model_->setReaderName(loadedReader_.name);
    QelLog::LogDebug() << "onLoadCardFinished: load result " << static_cast<int>(result) << ", reader selected: "
                       << readerSelected_;
    emit loadingFinished(result);
}

CardLoadResult::Result CardManager::checkLoadedCard()
{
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
    if (CCardInfo* info = model_->cardInfo();
        info && (info->pinState() == CCardInfo::NotInitialised || info->pukState() == CCardInfo::NotInitialised)) {
        CModel* model = model_;
        showDialogWindow<std::function<void()>>(
            tr("InitializeCard_question_text"), tr("InitializeCard_question_title"), CommonDialog::Help,
            [model] {
                if (model->cardInfo())
                    emit model->cardInfo()->initCardCalled();
            },
            [model] { emit model->cardInfoChanged(); });
        return CardLoadResult::CardNotInitialized;
    }
    emit model_->cardInfoChanged();
    return CardLoadResult::Success;
}
