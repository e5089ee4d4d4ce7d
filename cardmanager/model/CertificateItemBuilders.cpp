/*
 * Builds certificate items in two steps: a display record is filled from a card object or from DER
 * bytes, then its fields are copied into a new item. Personal certificates go through the same
 * fill step whichever source they have, while createAuthCert adds a title, the DER bytes and a
 * type of its own. A unique_ptr holds the item until release(), so an exception on the way
 * destroys it; afterwards the caller owns the raw pointer.
 */
#include "model/CertificateItemBuilders.h"

#include "model/CAuthCert.h"
#include "model/CPersonalCert.h"
#include "workers/CertificateDisplayData.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"

#include <memory>

namespace {

// An object of another class ends in an exception here, before the record is touched.
const QelCertMgrc::X509Certificate& asX509(const QelCertMgrc::Object& object)
{
    auto* certificate = dynamic_cast<const QelCertMgrc::X509Certificate*>(&object);
    if (!certificate)
        throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    return *certificate;
}

void fillCommon(CCertificate& item, const CertificateDisplayData& record)
{
    item.setFacade(record.facade);
    item.setIdentifier(record.keyId);
    item.setIssuer(record.issuerLines.join(QLatin1Char('\n')));
    item.setSerialNo(record.serialText);
    item.setValidity(record.validFrom, record.validTo);
    item.setKey(record.keyAlgorithm, record.keyBits);
    item.setSubjectKeyId(record.subjectKeyId);
    item.setPublicKey(record.publicKey);
}

void fillPersonal(CPersonalCert& item, const CertificateDisplayData& record)
{
    fillCommon(item, record);
    item.setBrelId(record.brelId);
    item.setDuoraId(record.duoraId);
    item.setCertType(record.qualified ? CCertificate::Qualified : CCertificate::Standard);
    item.setQelId(record.qelId);
    item.setSubject(record.personalSubjectLines().join(QLatin1Char('\n')));
}

} // namespace

CPersonalCert* createPersonalCert(CertificateDisplayData& record, const QelCertMgrc::Object& object)
{
    auto item = std::make_unique<CPersonalCert>();
    record.fillFromObject(asX509(object));
    item->setHandle(object.Clone());
    fillPersonal(*item, record);
    return item.release();
}

CPersonalCert* createPersonalCertFromDer(CertificateDisplayData& record, const QByteArray& der)
{
    // Filled first, since the overload called next takes the record as const and only copies from
    // it.
    record.fillFromDer(der);
    return createPersonalCert(record);
}

CPersonalCert* createPersonalCert(const CertificateDisplayData& filled)
{
    auto item = std::make_unique<CPersonalCert>();
    fillPersonal(*item, filled);
    return item.release();
}

CAuthCert* createAuthCert(CertificateDisplayData& record, const QelCertMgrc::Object& object)
{
    auto item = std::make_unique<CAuthCert>();
    const QelCertMgrc::X509Certificate& certificate = asX509(object);
    record.fillFromObject(certificate);
    item->setHandle(object.Clone());
    fillCommon(*item, record);
    item->setSubject(record.subjectLines.join(QLatin1Char('\n')));
    item->setObjectTitle(item->subjectCN());
    emit item->objectTitleChanged();
    const auto& value = certificate.Value.GetValue();
    // This constructor copies the bytes, so the item does not depend on the certificate's buffer.
    item->setDer(QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<int>(value.size())));
    // The type is found by searching the subject text, not from record.qualified: "QUALIFIED CA"
    // gives Qualified, an empty subject Standard.
    item->setCertType(item->subject().contains(QLatin1String("Qualified"), Qt::CaseInsensitive)
                          ? CCertificate::Qualified
                          : CCertificate::Standard);
    return item.release();
}
