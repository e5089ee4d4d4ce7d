#include "model/ModelMetaTypes.h"

#include "workers/CAWorker.h"
#include "workers/CardMgrQelPKIParser.h"

void registerModelMetaTypes()
{
    qRegisterMetaType<CCertificate::CertType>("CCertificate::CertType");
    qRegisterMetaType<CardMgrQelPKIParser::Certificate>("CardMgrQelPKIParser::Certificate");
    qRegisterMetaType<QList<CKeyPair*>>("QList<CKeyPair*>");
    qRegisterMetaType<QList<CPersonalCert*>>("QList<CPersonalCert*>");
    qRegisterMetaType<LookupKeys>("LookupKeys");
    qRegisterMetaType<QList<CertificateDisplayData>>("QList<CertificateDisplayData>");
    qRegisterMetaType<QList<QelCertMgrc::Object*>>("QList<QelCertMgrc::Object*>");
    qRegisterMetaType<PKCS11Interface*>("PKCS11Interface*");
    qRegisterMetaType<QelCertMgrc::X509Certificate*>("QelCertMgrc::X509Certificate*");
    qRegisterMetaType<QelCertMgrc::RSAPublicKey*>("QelCertMgrc::RSAPublicKey*");
}
