/*
 * Registers with Qt's meta-type system the argument types that cross threads in queued signals,
 * after those of registerCardManagerMetaTypes. A queued call copies its arguments into an event,
 * which Qt can do only for types it knows.
 */
#include "model/ModelMetaTypes.h"

#include "model/CModel.h"
#include "model/ObjListWrapper.h"
#include "workers/CAWorker.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/LoadedReader.h"
#include "workers/ReaderList.h"

void registerModelMetaTypes()
{
    registerCardManagerMetaTypes();
    // The string has to match the type as spelled in the signal's signature, scope included, since
    // Qt looks it up by that text.
    qRegisterMetaType<CCertificate::CertType>("CCertificate::CertType");
    qRegisterMetaType<CardMgrQelPKIParser::Certificate>("CardMgrQelPKIParser::Certificate");
    // For pointer types and lists of pointers the event copies only the addresses, so the objects
    // must still exist when the slot runs.
    qRegisterMetaType<QList<CKeyPair*>>("QList<CKeyPair*>");
    qRegisterMetaType<QList<CPersonalCert*>>("QList<CPersonalCert*>");
    qRegisterMetaType<LookupKeys>("LookupKeys");
    qRegisterMetaType<QList<CertificateDisplayData>>("QList<CertificateDisplayData>");
    qRegisterMetaType<QList<QelCertMgrc::Object*>>("QList<QelCertMgrc::Object*>");
    qRegisterMetaType<PKCS11Interface*>("PKCS11Interface*");
    qRegisterMetaType<QelCertMgrc::X509Certificate*>("QelCertMgrc::X509Certificate*");
    qRegisterMetaType<QelCertMgrc::RSAPublicKey*>("QelCertMgrc::RSAPublicKey*");
    qRegisterMetaType<LoadedReader>("LoadedReader");
    qRegisterMetaType<ReaderList>("ReaderList");
    qRegisterMetaType<CModel::CertCategory>("CModel::CertCategory");
    qRegisterMetaType<ObjListWrapper*>("ObjListWrapper*");
    qRegisterMetaType<EVP_PKEY*>("EVP_PKEY*");
    qRegisterMetaType<RSA*>("RSA*");
    qRegisterMetaType<QelCertMgrc::Extensions::FileStorage*>("QelCertMgrc::Extensions::FileStorage*");
}
