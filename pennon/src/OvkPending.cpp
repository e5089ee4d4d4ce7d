// The functions whose work other parts of the library will bring: each
// answers "not started" before OvkInitializeLibrary and "not implemented yet"
// after it.
#include "OvkStatus.h"

#include <pennon/QelPennon.h>

extern "C" {

// The parameters have no names because nothing reads them: null pointers, a closed handle and a
// proper call all get the same answer. Nothing is written through the output pointer either.
int32_t OvkSignCms(CertStoreHandle*, const char*, const char*, char**)
{
    // When real work replaces this call, the new body needs its own IsLibraryStarted test in
    // front, as the store and PAdES functions have.
    return QelPennon::PendingStatus();
}

int32_t OvkSignCmsDetached(CertStoreHandle*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

// The leading number is not checked, so a host cannot learn from the answer whether its value
// would be accepted.
int32_t OvkSignCades(int32_t, CertStoreHandle*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkSignCadesDetached(int32_t, CertStoreHandle*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkCoSignCms(CertStoreHandle*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkCoSignCmsDetached(CertStoreHandle*, const char*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkCoSignCades(int32_t, CertStoreHandle*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkCoSignCadesDetached(int32_t, CertStoreHandle*, const char*, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkUpgradeCades(int32_t, const char*, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkUpgradeCadesDetached(int32_t, const char*, const char*, char**)
{
    return QelPennon::PendingStatus();
}

// No record is created and the caller's handle variable keeps its old value, so it must not be
// used as a handle afterwards.
int32_t OvkOpenCms(const char*, CmsHandle**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkOpenCades(const char*, CadesHandle**)
{
    return QelPennon::PendingStatus();
}

// Releases nothing and does not judge the handle; as the open functions above create none, nothing
// is left over.
int32_t OvkCloseCms(CmsHandle*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkCloseCades(CadesHandle*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCmsCountSignatures(CmsHandle*, int32_t*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesCountSignatures(CadesHandle*, int32_t*)
{
    return QelPennon::PendingStatus();
}

// Neither the buffer nor the length is set, so there is nothing to free after this call.
int32_t OvkGetCmsSignatureCertificateDer(CmsHandle*, int32_t, unsigned char**, int32_t*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureCertificateDer(CadesHandle*, int32_t, unsigned char**, int32_t*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCmsSignatureCertificatePem(CmsHandle*, int32_t, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureCertificatePem(CadesHandle*, int32_t, char**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCmsSignatureCertificate(CmsHandle*, int32_t, CertificateHandle**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureCertificate(CadesHandle*, int32_t, CertificateHandle**)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureProfile(CadesHandle*, int32_t, int32_t*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureCountTimeStamps(CadesHandle*, int32_t, int32_t*)
{
    return QelPennon::PendingStatus();
}

int32_t OvkGetCadesSignatureTimeStampDer(CadesHandle*, int32_t, int32_t, unsigned char**, int32_t*)
{
    return QelPennon::PendingStatus();
}

// Takes two numbers where OvkGetPadesSignatureTimeStamp takes one, so the two are not
// interchangeable.
int32_t OvkGetCadesSignatureTimeStamp(CadesHandle*, int32_t, int32_t, TimeStampHandle**)
{
    return QelPennon::PendingStatus();
}

} // extern "C"
