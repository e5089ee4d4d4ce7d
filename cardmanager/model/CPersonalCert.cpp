#include "model/CPersonalCert.h"

#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "common/QelLog.h"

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
    try {
        auto* setter = winlogonSetter(facade_);
        if (!setter) {
            QelLog::LogInfo() << "isSetForWinLogon: Unsupported card";
            return false;
        }
        return setter->IsCertForWinLogon(dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_));
    } catch (const qelstd::QelException& e) {
        logMgrcException("isSetForWinLogon", e, 2);
        return false;
    }
}

void CPersonalCert::setForWinLogon()
{
    try {
        auto* setter = winlogonSetter(facade_);
        if (!setter) {
            showMessageBox(tr("Card doesn't support Windows logon."), CommonDialog::Close,
                           QCoreApplication::translate("CommonDialog", "Error"));
            return;
        }
        setter->SetCertForWinLogon(dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_));
        showMessageBox(tr("Certificate successfully set for Windows logon"), CommonDialog::Info,
                       tr("Set Windows logon certificate"));
        emit defaultWinLogonSet();
    } catch (const qelstd::QelException& e) {
        showException(e);
    }
}
