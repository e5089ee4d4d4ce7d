#include "model/CPersonalCert.h"

#include "model/WorkerThreadCall.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "common/QelLog.h"

#include <memory>

namespace {

QelCertMgrc::Extensions::Starcos::WinlogonCertSetter* winlogonSetter(PKCS11Interface* facade)
{
    QelCertMgrc::Card* card = facade ? facade->getCard() : nullptr;
    return card ? card->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::WinlogonCertSetter>() : nullptr;
}

} // namespace

CPersonalCert::CPersonalCert(QObject* parent) : CCertificate(parent)
{
    setObjectType(QStringLiteral("personalCert"));
}

QString CPersonalCert::objectTitle() const
{
    if (certType_ == Qualified)
        return QStringLiteral("%1 %2").arg(tr("QC"), subjectCN());
    if (certType_ == Standard)
        return QStringLiteral("%1 %2").arg(tr("SC"), subjectCN());
    return subjectCN();
}

bool CPersonalCert::isWinLogonDefault()
{
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CPersonalCert::isWinLogonDefault", 5);
    bool marked = false;
    PKCS11Interface* facade = facade_;
    const auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_);
    // The card is read after the worker's queued operations, never beside one.
    runOnWorkerThread([facade, certificate, &marked] {
        try {
            auto* setter = winlogonSetter(facade);
            if (!setter) {
                QelLog::LogInfo() << "isSetForWinLogon: Unsupported card";
                return;
            }
            marked = setter->IsCertForWinLogon(certificate);
        } catch (const qelstd::QelException& e) {
            logMgrcException("isSetForWinLogon", e, 2);
        }
    });
    return marked;
}

void CPersonalCert::setForWinLogon()
{
    PKCS11Interface* facade = facade_;
    const auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_);
    bool supported = false;
    std::unique_ptr<qelstd::QelException> failure;
    runOnWorkerThread([facade, certificate, &supported, &failure] {
        try {
            auto* setter = winlogonSetter(facade);
            if (!setter)
                return;
            supported = true;
            setter->SetCertForWinLogon(certificate);
        } catch (const qelstd::QelException& e) {
            failure.reset(e.Clone());
        }
    });
    if (failure) {
        showException(*failure);
        return;
    }
    if (!supported) {
        showMessageBox(tr("Card doesn't support Windows logon."), CommonDialog::Close,
                       QCoreApplication::translate("CommonDialog", "Error"));
        return;
    }
    showMessageBox(tr("Certificate successfully set for Windows logon"), CommonDialog::Info,
                   tr("Set Windows logon certificate"));
    emit defaultWinLogonSet();
}
