/*
 * Builds the certificate's title, and reads or sets its Windows-logon mark with jobs that run on
 * the worker thread and a second callback that applies the result to the item. markState_ decides
 * whether a read is started, and markGeneration_ lets a finished read find out that it has been
 * overtaken. The jobs capture the facade and a copy of the certificate's data instead of the item,
 * which may be gone before they run.
 */
#include "model/CPersonalCert.h"

#include "model/CardObjectCopy.h"
#include "model/WorkerThreadCall.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "common/QelLog.h"

#include <memory>

namespace {

using QelCertMgrc::Extensions::Starcos::WinlogonCertSetter;

// Null on a card that is not a Tarnel card (the setter refuses to be made
// for one) and without a card.
WinlogonCertSetter* winlogonSetter(PKCS11Interface* facade)
{
    QelCertMgrc::Card* card = facade ? facade->getCard() : nullptr;
    if (!card)
        return nullptr;
    try {
        return card->GetOrCreateExtension<WinlogonCertSetter>();
    } catch (const qelstd::QelException& e) {
        logMgrcException("WinlogonCertSetter", e, 4);
        return nullptr;
    }
}

// What a worker read of the mark gave.
enum class MarkRead { Unsupported, NotMarked, Marked, Failed };

} // namespace

CPersonalCert::CPersonalCert(QObject* parent) : CCertificate(parent)
{
    setObjectType(QStringLiteral("personalCert"));
}

QString CPersonalCert::objectTitle() const
{
    // With the subject name "Test" and untranslated prefixes, a qualified certificate is titled
    // "QC Test" and a standard one "SC Test"; other types show the bare name.
    if (certType_ == Qualified)
        return QStringLiteral("%1 %2").arg(tr("QC"), subjectCN());
    if (certType_ == Standard)
        return QStringLiteral("%1 %2").arg(tr("SC"), subjectCN());
    return subjectCN();
}

bool CPersonalCert::isWinLogonDefault()
{
    // While a read is under way the last known value is returned, false at first, so repeated
    // property reads start no second job.
    if (markState_ != Mark::Unknown)
        return winLogonDefault_;
    markState_ = Mark::Reading;
    PKCS11Interface* facade = facade_;
    // The item may go before the read: its certificate is read again on
    // the worker thread.
    const CardObjectCopy copy(dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_));
    readOnWorkerThread<bool>(
        this,
        [facade, copy] {
            auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CPersonalCert::isWinLogonDefault", 5);
            try {
                const std::unique_ptr<QelCertMgrc::Object> object = copy.read();
                const auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(object.get());
                auto* setter = winlogonSetter(facade);
                if (!setter) {
                    QelLog::LogInfo() << "isSetForWinLogon: Unsupported card";
                    return false;
                }
                return setter->IsCertForWinLogon(certificate);
            } catch (const qelstd::QelException& e) {
                logMgrcException("isSetForWinLogon", e, 2);
            }
            // An error and an unsupported card both count as "not marked". The callback then sets
            // Known, so the card is not asked again until rereadWinLogonMark().
            return false;
        },
        [this, generation = markGeneration_](WorkerRead<bool>& read) {
            if (generation != markGeneration_)
                return;
            markState_ = Mark::Known;
            if (read.value == winLogonDefault_)
                return;
            winLogonDefault_ = read.value;
            emit defaultWinLogonSet();
        });
    return winLogonDefault_;
}

void CPersonalCert::setForWinLogon()
{
    PKCS11Interface* facade = facade_;
    const CardObjectCopy copy(dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_));
    // Unlike the read, this job catches nothing itself beyond the making of the setter; failures
    // are dealt with by the handlers around read.get().
    readOnWorkerThread<bool>(
        this,
        [facade, copy] {
            auto* setter = winlogonSetter(facade);
            if (!setter)
                return false;
            const std::unique_ptr<QelCertMgrc::Object> object = copy.read();
            setter->SetCertForWinLogon(dynamic_cast<const QelCertMgrc::X509Certificate*>(object.get()));
            return true;
        },
        [this](WorkerRead<bool>& read) {
            try {
                if (!read.get()) {
                    showMessageBox(tr("Card doesn't support Windows logon."), CommonDialog::Close,
                                   QCoreApplication::translate("CommonDialog", "Error"));
                    return;
                }
            } catch (const qelstd::QelException& e) {
                logMgrcException("setForWinLogon", e, 2);
                showException(e);
                return;
            } catch (...) {
                reportCurrentException("setForWinLogon");
                return;
            }
            showMessageBox(tr("Certificate successfully set for Windows logon"), CommonDialog::Info,
                           tr("Set Windows logon certificate"));
            // Reached only after success. The item's own state is complete before the owner is
            // told, so whatever the owner does next already finds this certificate marked.
            ++markGeneration_;
            markState_ = Mark::Known;
            winLogonDefault_ = true;
            emit defaultWinLogonSet();
            if (PKIObjectOwner* owner = this->owner())
                owner->winLogonCertificateSet(this);
        });
}

void CPersonalCert::rereadWinLogonMark()
{
    ++markGeneration_;
    // Without Unknown the call below would just return the stored value. winLogonDefault_ keeps
    // its old value, against which the new answer is compared.
    markState_ = Mark::Unknown;
    isWinLogonDefault();
}
