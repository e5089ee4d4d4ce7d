/*
 * Shows, exports, registers and deletes one certificate. The text getters format fields filled by
 * the setters, without a card read. Export and the detail dialog read the certificate's bytes
 * through readDer on the calling thread, while the import reads the certificate again on the
 * worker thread. Exceptions from these three end in reportCurrentException, which logs them and
 * shows a message. Deletion is a signal to the worker; its answer arrives in certRemovalFinished,
 * which has the owner drop the item.
 */
#include "model/CCertificate.h"

#include "model/CardObjectCopy.h"
#include "model/PKIObjectOwner.h"
#include "model/WorkerThreadCall.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/CertificateViewer.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/PKIParserException.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/WindowsCertificateStore.h"
#include "common/QelLog.h"
#include "platform/ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <memory>

namespace {

constexpr int kLogError = 2;

// The numbers are those given to setKey. The header's initial value 4 matches no case, so a
// certificate whose key was never set reads "Unknown (0 bits)".
QString algorithmName(int algorithm)
{
    switch (algorithm) {
    case 0:
        return QStringLiteral("RSA");
    case 1:
        return QStringLiteral("DSA");
    case 2:
        return QStringLiteral("Diffie-Hellman");
    case 3:
        return QStringLiteral("EC");
    default:
        return QStringLiteral("Unknown");
    }
}

QString errorTitle() { return QCoreApplication::translate("CommonDialog", "Error"); }

} // namespace

// Both ends of a deletion are tied here: deleteCert emits the request with the card object, and
// the worker's answer comes back to certRemovalFinished.
CCertificate::CCertificate(QObject* parent) : CPKIObject(parent)
{
    connect(this, &CCertificate::certRemovalRequested, worker_, &PKCSWorker::deleteCert);
    connect(worker_, &PKCSWorker::certDeleted, this, &CCertificate::certRemovalFinished);
}

void CCertificate::setValidity(const QDateTime& from, const QDateTime& to)
{
    validFrom_ = from;
    validTo_ = to;
}

void CCertificate::setKey(int algorithm, int bits)
{
    keyAlgorithm_ = algorithm;
    keyBits_ = bits;
}

// Both ends are turned into local time before date and time are formatted. The six texts go into
// one arg() call, which fills all markers in a single pass, so a percent sign inside a translated
// or formatted text is not taken for a marker.
QString CCertificate::validFromTo() const
{
    const QLocale locale = QLocale::system();
    const QDateTime from = validFrom_.toLocalTime();
    const QDateTime to = validTo_.toLocalTime();
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(tr("from"), locale.toString(from.date(), QLocale::ShortFormat),
             locale.toString(from.time(), QLocale::LongFormat), tr("to"),
             locale.toString(to.date(), QLocale::ShortFormat), locale.toString(to.time(), QLocale::LongFormat));
}

// For example, setKey(0, 2048) gives "RSA (2048 bits)" when "bits" is not translated.
QString CCertificate::keyType() const
{
    return QStringLiteral("%1 (%2 %3)").arg(algorithmName(keyAlgorithm_), QString::number(keyBits_), tr("bits"));
}

// Any value other than Qualified reads as standard, also one outside the enum, since setCertType
// takes a plain int. getCertTypeAcronym follows the same rule, and the two must stay in step.
QString CCertificate::certType() const
{
    return certType_ == Qualified ? tr("qualified_cert") : tr("standard_cert");
}

// Not translated, unlike certType, so the value is the same in every language.
QString CCertificate::getCertTypeAcronym() const
{
    return certType_ == Qualified ? QStringLiteral("QC") : QStringLiteral("SC");
}

QString CCertificate::subjectCN() const
{
    // The capture runs up to the next line break, so the subject is expected with one attribute
    // per line: "CN=Card User\nO=Office" gives "Card User". Without a match captured(1) is an
    // empty string. The pattern is static so that it is compiled only once.
    static const QRegularExpression cn(QStringLiteral("CN=([^\n]*)"));
    return cn.match(subject_).captured(1);
}

QByteArray CCertificate::readDer() const
{
    // The cast of a null handle is null as well, so an item without a card object and one whose
    // object is no X509 certificate both end in the exception below.
    auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(handle_);
    if (!certificate)
        throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    const auto& value = certificate->Value.GetValue();
    // Refused here, so callers can count on at least one byte.
    if (value.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // This constructor copies the bytes, so the result does not depend on the attribute's storage.
    return QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<int>(value.size()));
}

// Works in a fixed order: check the target, complete its extension, read the card, convert, write,
// commit. Each early return has shown its own message, and an exception from reading, parsing or
// writing is reported by the catch at the end.
void CCertificate::exportCert(QUrl filepath, QString defaultExtension)
{
    QelLog::LogDebug() << "exportCert: Exporting certificate to filepath '" << filepath.toString().toStdString()
                       << "'";
    // Only a file of the file system is written, never a name made up from
    // another kind of address.
    QString path = filepath.isLocalFile() ? filepath.toLocalFile() : QString();
    // An address that is not a local file leaves the path empty. A path ending in a slash, such as
    // "/home/", has no file name and is refused too.
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty()) {
        QelLog::LogError() << "exportCert: not a file: '" << filepath.toString().toStdString() << "'";
        showMessageBox(QStringLiteral("%1 \"%2\"").arg(tr("Failed to open file"), filepath.toString()),
                       CommonDialog::Close, errorTitle());
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        QelLog::LogDebug() << "exportCert: file extension not specified, adding default extension '"
                           << defaultExtension.toStdString() << "'.";
        // The extension has to bring its own dot: "cert" with ".pem" becomes "cert.pem", but with
        // "pem" it would become "certpem", which has no suffix and is refused below.
        path += defaultExtension;
    }
    // Taken anew because the path may just have changed. It is the part after the last dot, so
    // "my.card" has the suffix "card": it gets no default extension and is refused.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix != QLatin1String("pem") && suffix != QLatin1String("der")) {
        QelLog::LogError() << "exportCert: Unsupported file extension for certificate export.";
        showMessageBox(tr("File type is not supported."), CommonDialog::Close, tr("Export certificate"));
        return;
    }
    try {
        // The certificate is read before the target is touched, and the
        // target is replaced only by a whole new file.
        QelLog::LogDebug() << "exportCert: Loading certificate data from the smart card.";
        const QByteArray der = readDer();
        QByteArray content;
        if (suffix == QLatin1String("der")) {
            QelLog::LogDebug() << "exportCert: Exporting certificate in DER format.";
            content = der;
        } else {
            QelLog::LogDebug() << "exportCert: Exporting certificate in PEM format.";
            const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
            // Only the PEM branch parses the certificate; for DER the card's bytes are written as
            // they are.
            const CardMgrQelPKIParser::Certificate certificate(
                qelstd::QelArray<unsigned char>(bytes, bytes + der.size()));
            content = QByteArray::fromStdString(certificate.GetPEM());
        }
        // Written as an open for writing would: a link is followed, a file
        // that is there keeps its owner, mode and other names.
        qelwin::ReplacingFile file(QFile::encodeName(path).toStdString(), qelwin::ReplaceOptions::OfOpenedFile());
        if (!file.Open()) {
            QelLog::LogError() << "exportCert: failed to open file '" << path.toStdString() << "'";
            showMessageBox(QStringLiteral("%1 \"%2\"").arg(tr("Failed to open file"), path), CommonDialog::Close,
                           errorTitle());
            return;
        }
        // The order of the conditions matters: Commit is reached only with content that is not
        // empty and after a successful Write, so the target is not replaced by an empty or partly
        // written file.
        if (content.isEmpty() || !file.Write(content.constData(), static_cast<size_t>(content.size())) ||
            !file.Commit()) {
            file.Discard();
            QelLog::LogError() << "exportCert: failed to write data to file '" << path.toStdString() << "'";
            showMessageBox(QStringLiteral("%1 \"%2\"").arg(tr("Failed to write data to file"), path),
                           CommonDialog::Close, errorTitle());
            return;
        }
        showMessageBox(QStringLiteral("%1 \"%2\".").arg(tr("Certificate succesfully exported to file"), path),
                       CommonDialog::Info, tr("Certificate export"));
        QelLog::LogDebug() << "exportCert: Certificate succesfully exported";
    } catch (...) {
        reportCurrentException("exportCert");
    }
}

void CCertificate::detailCert()
{
    QelLog::LogDebug() << "detailCert: Showing detail of certificate";
    try {
        QelLog::LogDebug() << "detailCert: Loading certificate data from the smart card.";
        const QByteArray der = readDer();
        // Any result other than 0 counts as a failure to display. The local array keeps the bytes
        // alive for the whole call.
        if (ShowCertificateDetail(der.constData(), der.size()) != 0) {
            QelLog::LogError() << "Display certificate detail error";
            showMessageBox(tr("Error in displaying certificate detail."), CommonDialog::Close, errorTitle());
        }
    } catch (...) {
        reportCurrentException("detailCert");
    }
}

// Rethrows the exception being handled to sort it by type, so that the operations share one set of
// handlers. It must be called from a catch block: with no exception in flight, the bare throw ends
// the program.
void CCertificate::reportCurrentException(const char* context)
{
    try {
        // Handlers are tried from top to bottom, so a broader type must stay below the narrower
        // ones. Certificate library and card manager exceptions show their own content; the others
        // show one general text and leave the details to the log.
        throw;
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        logPKIParserException(context, e, kLogError);
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, errorTitle());
    } catch (const qelstd::QelException& e) {
        logMgrcException(context, e, kLogError);
        showException(e);
    } catch (const CardManagerException& e) {
        logCardManagerException(context, e, kLogError);
        showMessageBox(e.GetDescription(), CommonDialog::Close, errorTitle());
    } catch (const std::exception& e) {
        QelLog::LogError() << context << ": " << e.what();
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, errorTitle());
    } catch (...) {
        QelLog::LogError() << context << ": unknown exception";
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, errorTitle());
    }
}

// Only asks for the deletion. The item stays in place until the worker answers.
void CCertificate::deleteCert()
{
    QelLog::LogDebug() << "deleteCert: Entering function.";
    emit certRemovalRequested(handle_);
}

void CCertificate::certRemovalFinished()
{
    QelLog::LogDebug() << "certRemovalFinished: Certificate succesfully deleted.";
    // Emitted before the owner removes the item, so directly connected receivers run while it is
    // still in the model. The removal is the last step, and nothing here uses the item after it.
    emit certRemoved();
    if (owner_)
        owner_->removePKIObject(this);
}

void CCertificate::importCertToWindows()
{
    QelLog::LogDebug() << "importCertToWindows: Start";
    // Checked before any work is handed over, so an unsuitable or missing card object is answered
    // at once.
    if (!dynamic_cast<QelCertMgrc::X509Certificate*>(handle_)) {
        showMessageBox(tr("Can only import X509 certificates"), CommonDialog::Close, errorTitle());
        return;
    }
    // The card's store is reached on the worker thread, after the card
    // operations before it, where the certificate is read again: the item
    // may go meanwhile.
    PKCS11Interface* facade = facade_;
    // Being a partner certificate goes first: a partner item of type "authCert" gets 1, not 2.
    // Everything else gets 0.
    const int kind = partner_ ? 1 : objectType_ == QLatin1String("authCert") ? 2 : 0;
    // Made here and captured by value, so the worker's part uses neither this item nor its handle.
    const CardObjectCopy copy(handle_);
    readOnWorkerThread<bool>(
        this,
        [facade, copy, kind] {
            using QelCertMgrc::Extensions::Starcos::WindowsCertificateStore;
            // The object read belongs to this lambda and is freed when it ends; the calls below
            // get only a plain pointer.
            const std::unique_ptr<QelCertMgrc::Object> object = copy.read();
            auto* x509 = dynamic_cast<QelCertMgrc::X509Certificate*>(object.get());
            if (!x509)
                return false;
            // Without a facade, a card or the extension, store stays null and the certificate goes
            // to the system store, where kind plays no part.
            QelCertMgrc::Card* card = facade ? facade->getCard() : nullptr;
            WindowsCertificateStore* store = card ? card->GetOrCreateExtension<WindowsCertificateStore>() : nullptr;
            if (store)
                store->AddCertificate(x509, kind);
            else
                x509->AddToSystemStore();
            return true;
        },
        [](WorkerRead<bool>& read) {
            try {
                // Called inside the try so that an exception coming out of it is reported like
                // those of the other operations. False means that the object read again was no
                // X509 certificate.
                if (!read.get()) {
                    showMessageBox(tr("Can only import X509 certificates"), CommonDialog::Close, errorTitle());
                    return;
                }
                showMessageBox(tr("Registration has been successfully completed."), CommonDialog::Info,
                               tr("Certificate registration"));
                QelLog::LogDebug() << "importCertToWindows: Success";
            } catch (...) {
                reportCurrentException("importCertToWindows");
            }
        });
}
