// The certificate items made from a card object or from DER bytes, filled
// from a display record that carries the facade. A failure throws and
// hands out no item.
#pragma once

#include <QByteArray>

struct CertificateDisplayData;
class CAuthCert;
class CPersonalCert;

namespace QelCertMgrc {
class Object;
}

// The item keeps a clone of the object.
CPersonalCert* createPersonalCert(CertificateDisplayData& record, const QelCertMgrc::Object& object);
// Without card object and key identifier (the online lookup's certificates).
CPersonalCert* createPersonalCertFromDer(CertificateDisplayData& record, const QByteArray& der);
// From a record already filled from DER bytes; no failure.
CPersonalCert* createPersonalCert(const CertificateDisplayData& filled);
CAuthCert* createAuthCert(CertificateDisplayData& record, const QelCertMgrc::Object& object);
