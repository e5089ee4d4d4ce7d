// The card model as far as the application shell uses it: the facade, the
// QML engine, the card's reader and the PIN entry of the PIN modes. The
// wrappers ask on the worker thread, as the card operations do, while the
// GUI thread keeps its windows going.
#include "CModel.h"

#include "workers/PKCS11Interface.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/Settings.h"
#include "common/QelLog.h"
#include "certmgr/Reader.h"
#include "common/QelException.h"
#include "platform/SecureWipe.h"

#include <QEventLoop>
#include <QMetaObject>

CModel::CModel() : QObject(nullptr) {}

CModel::~CModel()
{
    wipeEnteredPin();
    delete cardInfo_;
}

void CModel::setPkcsInterface(PKCS11Interface* facade)
{
    facade_ = facade;
    emit pkcsInterfaceChanged();
}

void CModel::clearCardData()
{
    // The card's lists come with the card loading; the card information
    // goes with the card.
    if (!cardInfo_)
        return;
    delete cardInfo_;
    cardInfo_ = nullptr;
    emit cardInfoChanged();
}

QString CModel::readerName() const
{
    QelCertMgrc::Reader* reader = facade_ ? facade_->currentReader() : nullptr;
    if (!reader)
        return QString();
    try {
        return QString::fromStdWString(reader->GetSlotInfo().description);
    } catch (const qelstd::QelException&) {
        return QString();
    }
}

bool CModel::cardPresent() const { return cardInfo_ != nullptr; }

void CModel::displayPINDialog()
{
    wipeEnteredPin();
    if (!facade_)
        return;
    if (pinPad_) {
        // The notice stays until the user closes it.
        facade_->pinPadDialog().Show(0, 1);
        return;
    }
    // The wrapper waits for the answer on the worker thread; this thread
    // shows the window meanwhile.
    PINDialogWrapper& dialog = facade_->pinDialog();
    QEventLoop loop;
    bool entered = false;
    std::wstring pin;
    auto* context = new QObject;
    context->moveToThread(workerThread());
    QMetaObject::invokeMethod(context, [&] {
        try {
            entered = dialog.Show(0, 1);
            if (entered)
                pin = dialog.GetPIN();
        } catch (const qelstd::QelException& e) {
            logMgrcException("displayPINDialog", e, 2);
        }
        dialog.wipeAnswers();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();
    context->deleteLater();
    pinEntered_ = entered;
    enteredPin_.swap(pin);
    qelwin::SecureWipe(pin);
}

void CModel::wipeEnteredPin()
{
    qelwin::SecureWipe(enteredPin_);
    enteredPin_.clear();
    pinEntered_ = false;
}

QVariantList CModel::getSettings() const
{
    const Settings settings;
    const int keyboardType = settings.getKeyboardType();
    const QVariantList values = {keyboardType == 1 || keyboardType == 2,
                                 keyboardType == 2,
                                 settings.getKeyboardSize() == 2,
                                 settings.getPinCacheValidity(),
                                 settings.getPinCacheValidityEsign(),
                                 settings.getRememberPinCheckedByDefault(),
                                 settings.getRememberEsignPinCheckedByDefault(),
                                 settings.getConfirmCacheUse(),
                                 settings.getConfirmEsignCacheUse(),
                                 settings.isLogEnabled(),
                                 settings.getLogFile(),
                                 settings.isUpdateEditable(),
                                 settings.isUpdateEnabled()};
    auto flag = [&values](int index) { return values[index].toBool() ? "true" : "false"; };
    QelLog::LogInfo() << "getSettings: loaded settings: virtualKeyboard: " << flag(0)
                      << ", randomizedVirtualKeyboard: " << flag(1) << ", bigVirtualKeyboard:" << flag(2)
                      << ", normalPinCacheValidityPeriod: " << values[3].toInt()
                      << ",  esignPinCacheValidityPeriod: " << values[4].toInt()
                      << ",  rememberNormalPinCheckedByDefault: " << flag(5)
                      << ", rememberEsignPinCheckedByDefault: " << flag(6) << ",  confirmNormalPinCacheUse: " << flag(7)
                      << ",  confirmEsignPinCacheUse: " << flag(8) << ", logEnabled: " << flag(9)
                      << ", log file path: " << values[10].toString().toStdString() << ", update editable: " << flag(11)
                      << ", update enabled: " << flag(12);
    return values;
}

void CModel::saveBigVirtualKeyboardSettings(bool big) { Settings().setKeyboardSize(big ? 2 : 1); }
