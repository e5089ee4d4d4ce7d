// Certificate-store calls of our CryptoAPI stand-in over the platform
// certificate stores (platform/CertStore.h): the current user's or the
// machine's system stores and memory stores. Contexts handed out carry the
// store's key-provider property and are freed by the caller.
#pragma once

#include <memory>

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

class CertStore;

inline const LPCSTR CERT_STORE_PROV_MSG = reinterpret_cast<LPCSTR>(1);
inline const LPCSTR CERT_STORE_PROV_MEMORY = reinterpret_cast<LPCSTR>(2);
inline const LPCSTR CERT_STORE_PROV_SYSTEM_W = reinterpret_cast<LPCSTR>(10);
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;

// CERT_STORE_PROV_SYSTEM_W: `para` is the wide store name (WCHAR), `flags`
// the location and open flags of CertStore::OpenSystem. CERT_STORE_PROV_MSG:
// `para` is a decoded message (HCRYPTMSG); a memory store of its certificates.
HCERTSTORE CertOpenStore(LPCSTR storeProvider, DWORD encoding, HCRYPTPROV provider, DWORD flags, const void* para);
// A store handle over a platform store (a memory store filled by a message).
HCERTSTORE StoreHandleOf(std::unique_ptr<CertStore> store);
// A second handle of the same store, closed on its own.
HCERTSTORE CertDuplicateStore(HCERTSTORE store);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// The certificate after `previous` (which is freed), in the store's order;
// null with CRYPT_E_NOT_FOUND after the last.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
// CERT_FIND_ANY, CERT_FIND_SUBJECT_CERT (para: CERT_INFO, same issuer and
// serial number), CERT_FIND_PUBLIC_KEY (para: CERT_PUBLIC_KEY_INFO),
// CERT_FIND_SHA1_HASH (para: CRYPT_HASH_BLOB), CERT_FIND_EXISTING (para: a
// context); the match after `previous` (which is freed).
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD findFlags, DWORD findType,
                                          const void* para, PCCERT_CONTEXT previous);
// The certificate of the issuer and serial number in `id`.
PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD encoding, const CERT_INFO* id);
BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* stored);

// A memory store of the certificates of a signed PKCS#7 message; null with
// the decoder's error when the bytes are no such message.
HCERTSTORE CryptGetMessageCertificates(DWORD encoding, HCRYPTPROV provider, DWORD flags, const BYTE* signedBlob,
                                       DWORD signedBlobLength);

} // namespace qelwin
