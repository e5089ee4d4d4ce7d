// The card manager's one entry into the certificate manager library: the
// loaded modules, the reader the user chose, the card in it, and the PIN
// dialogs that the card asks through. No lock of its own: the worker thread
// serialises the card work.
#pragma once

#include "pindialogs/PINDialogWrapper.h"
#include "pindialogs/PINPadDialogWrapper.h"

#include "certmgr/Card.h"
#include "common/QelContainers.h"

#include <QByteArray>

#include <memory>
#include <string>

class QObject;
class QQmlEngine;

typedef struct evp_pkey_st EVP_PKEY;
typedef struct rsa_st RSA;

namespace QelCertMgrc {
class ModuleList;
class Object;
class Reader;
class RSAPrivateKey;
class RSAPublicKey;
class X509Certificate;
} // namespace QelCertMgrc
namespace CardMgrQelPKIParser {
class Certificate;
}

class PKCS11Interface {
public:
    enum LoginResult { LoggedIn = 0, WrongPin = 1, Cancelled = 2 };

    // `guiObject` lives on the thread that shows the PIN windows.
    PKCS11Interface(QObject* guiObject, QQmlEngine* engine);
    ~PKCS11Interface();
    PKCS11Interface(const PKCS11Interface&) = delete;
    PKCS11Interface& operator=(const PKCS11Interface&) = delete;

    // Reports its own failures (log and message box).
    void loadModule(const std::wstring& fileName);
    // With `refresh` the current reader and card are dropped first and the
    // list is built anew from the modules (their reader caches refreshed
    // too when `tokenPresentOnly`), keeping only the readers that hold a
    // token when `tokenPresentOnly`. Without `refresh` the list of the last
    // refresh, which `setReader` indexes.
    qelstd::QelVector<QelCertMgrc::Reader*>& GetReaders(bool refresh, bool tokenPresentOnly);
    // Makes the reader current and opens its card with the PIN dialogs.
    // The previous card is closed in every case: without a card in the
    // reader there is no card afterwards. False without a module list;
    // StdLibException 100 for an index outside the last listing.
    bool setReader(int index);
    QelCertMgrc::Reader* currentReader() const { return reader_; }
    // The open card of the current reader (opened when needed), or null.
    QelCertMgrc::Card* getCard();
    // Replaces the card with an empty one.
    void releaseCard();
    // CardManagerException without a module list or an open card.
    void checkState();

    int login();
    // Never throws.
    void logout();
    void changePIN();
    void unlockPIN();
    void destroyObject(const QelCertMgrc::Object* object);
    // The first RSA private key with that CKA_ID (owned by the caller), or
    // null.
    QelCertMgrc::RSAPrivateKey* findPrivateKey(const qelstd::QelArray<unsigned char>& id);
    QelCertMgrc::RSAPrivateKey* findPrivateKey(const QByteArray& id);
    // `cmfPackage`: the signed package the certificate came in, stored in
    // its place on a card of our own module. The certificate's CKA_ID is its
    // key's identifier, as importRSAKey gives it.
    QelCertMgrc::X509Certificate* importCertificate(const CardMgrQelPKIParser::Certificate& certificate,
                                                    unsigned long category,
                                                    const QByteArray& cmfPackage = QByteArray());
    // The key pair of an RSA key; the usage flags follow the certificate's
    // key usage, or are all false without a certificate. Both keys get the
    // SHA-1 digest of the modulus as CKA_ID, and the secret components'
    // copies are wiped. The public key is
    // returned (owned by the caller); a public key already on the card is
    // found instead. When the public key cannot be stored the private key
    // just stored is removed again. `storedPrivateKey` receives the private
    // key object when given.
    QelCertMgrc::RSAPublicKey* importRSAKey(EVP_PKEY* key, const CardMgrQelPKIParser::Certificate* certificate,
                                            std::unique_ptr<QelCertMgrc::Object>* storedPrivateKey = nullptr);
    // The key pair of a bare RSA key, with every usage flag false. The key
    // stays the caller's.
    QelCertMgrc::RSAPublicKey* importRSAKey(RSA* key);

    PINDialogWrapper& pinDialog() { return pinDialog_; }
    PINPadDialogWrapper& pinPadDialog() { return pinPadDialog_; }

private:
    // The PIN windows check with the lengths and policies of the card just
    // opened, or with their own rules when it has none to tell.
    void applyCardPinRules();

    std::unique_ptr<QelCertMgrc::ModuleList> modules_;
    qelstd::QelVector<QelCertMgrc::Reader*> readers_;
    QelCertMgrc::Reader* reader_ = nullptr;
    QelCertMgrc::Card card_;
    PINDialogWrapper pinDialog_;
    PINPadDialogWrapper pinPadDialog_;
};
