/*
 * Decides whether a CA certificate may be deleted, by its place in the shared CA store, and adds
 * it to the trusted certificates, reporting each handled outcome in a message box.
 */
#include "model/CAuthCert.h"

#include "workers/CertificateViewer.h"

#include "cardmanager/CommonDialog.h"
#include "cardmanager/PKIParserException.h"
#include "common/QelException.h"
#include "core/CACertStorage.h"

#include <mutex>

CAuthCert::CAuthCert(QObject* parent) : CCertificate(parent) { setObjectType(QStringLiteral("authCert")); }

bool CAuthCert::isDeletable() const
{
    auto& store = Tarnel::Core::CACertStorage::Instance();
    // Held across all three store calls, so that the index and both counts describe the same list.
    std::lock_guard<std::recursive_mutex> lock(store.Mutex());
    const size_t index = store.IndexOf(der_.toStdString());
    // With 10 authorities among 12 entries, indexes 10 and 11 are deletable; 9 is built in, and 12
    // or more counts as not found.
    return index < store.GetCount() && index >= store.GetAuthorityCount();
}

void CAuthCert::addToTrusted()
{
    const QString error = QCoreApplication::translate("CommonDialog", "Error");
    try {
        const QByteArray der = readDer();
        // Any result other than 0 is a failure.
        if (AddCertificateToTrusted(der.constData(), der.size()) != 0) {
            showMessageBox(tr("Error while adding certificate to trusted."), CommonDialog::Close, error);
            return;
        }
        showMessageBox(tr("Certificate successfully added to trusted."), CommonDialog::Info, tr("Info"));
    } catch (const CardMgrQelPKIParser::PKIParserException&) {
        showMessageBox(tr("Error while parsing the certificate."), CommonDialog::Close, error);
    } catch (const qelstd::QelException& e) {
        showException(e);
    } catch (const CardManagerException& e) {
        showMessageBox(e.GetDescription(), CommonDialog::Close, error);
    }
}
