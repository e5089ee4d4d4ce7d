// A bare RSA key comes in the older form of OpenSSL's keys.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "workers/PKCS11Interface.h"

#include "workers/CardMgrQelPKIParser.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/ext/TarnelModuleCore.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "common/QelLog.h"
#include "platform/SecureWipe.h"

#include <QCoreApplication>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

using QelCertMgrc::Exceptions::CardError;
using ByteArray = qelstd::QelArray<unsigned char>;

// Looks the text up in the translation context "QObject", so a text used here must be listed under
// that context; without an entry Qt returns it unchanged.
QString trObject(const char* text) { return QCoreApplication::translate("QObject", text); }

// A big number of the key as big-endian bytes of its own length.
ByteArray keyComponent(EVP_PKEY* key, const char* name)
{
    // Has to start null: OpenSSL then allocates the number itself, and this function has to free
    // it.
    BIGNUM* number = nullptr;
    // A component the key does not have comes back as an empty array, not as an exception.
    // importRSAKey relies on this when it tests the modulus.
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1 || !number)
        return ByteArray();
    // The number's own length has no leading zero bytes: a public exponent of 65537 takes three
    // bytes, 01 00 01, and a 2048-bit modulus takes 256.
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2binpad(number, bytes.data(), static_cast<int>(bytes.size()));
    // Private components pass through here too, so the number is zeroed before its memory is
    // released.
    BN_clear_free(number);
    ByteArray component(bytes.data(), bytes.size());
    // The array holds its own copy by now. Freeing the vector alone would leave the component
    // readable in the heap.
    qelwin::SecureWipe(bytes.data(), bytes.size());
    return component;
}

// Sets a component of the key; the copy made on the way is wiped.
void setComponent(QelCertMgrc::ByteArrayAttribute& attribute, EVP_PKEY* key, const char* name)
{
    ByteArray value = keyComponent(key, name);
    // SetValue can throw, and the local copy would then be freed with the secret still in it, so
    // both ways out wipe it.
    try {
        attribute.SetValue(value);
    } catch (...) {
        qelwin::SecureWipe(value.data(), value.size());
        throw;
    }
    qelwin::SecureWipe(value.data(), value.size());
}

// The identifier (CKA_ID) of an imported key and of its certificates: the
// SHA-1 digest of the RSA modulus, so that the key pair and the certificate
// of one key share it.
ByteArray keyIdentifier(const ByteArray& modulus)
{
    // The buffer is sized for the largest digest OpenSSL has; SHA-1 fills 20 bytes of it, and
    // `length` tells how many to keep.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty modulus is refused before hashing. Otherwise all keys without a readable modulus
    // would share one identifier, the digest of no bytes, and would be taken for the same key.
    if (modulus.empty() || EVP_Digest(modulus.data(), modulus.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return ByteArray();
    return ByteArray(digest, length);
}

// The identifier of a certificate's key as keyIdentifier gives it for an
// RSA key; for another kind of key the digest of its public-key bits.
ByteArray certificateKeyIdentifier(const ByteArray& der)
{
    // d2i_X509 moves the pointer it is given past what it has read, so it gets a copy and not the
    // array's own.
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
    // The key is borrowed from the certificate and must not be freed; it lives as long as
    // `certificate` does. Bytes that do not decode give a null certificate and so an empty
    // identifier.
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
    if (!key)
        return ByteArray();
    // The modulus goes through the same keyComponent and keyIdentifier calls as in importRSAKey.
    // The byte form must stay the same in both places, or a certificate would no longer match its
    // key pair on the card.
    if (EVP_PKEY_is_a(key, "RSA"))
        return keyIdentifier(keyComponent(key, OSSL_PKEY_PARAM_RSA_N));
    // Only the content of the bit string is hashed, without its ASN.1 header. keyIdentifier serves
    // here as a plain SHA-1 over any non-empty bytes.
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(certificate.get());
    if (!bits || bits->length <= 0)
        return ByteArray();
    return keyIdentifier(ByteArray(bits->data, static_cast<size_t>(bits->length)));
}

// Overwrites a component in place: assigning an array of the same size
// reuses its storage.
void wipeComponent(QelCertMgrc::ByteArrayAttribute& attribute)
{
    // An attribute that was never set, as after an import that ended early, has nothing to
    // overwrite.
    if (!attribute.HasValue())
        return;
    const size_t size = attribute.GetValue().size();
    // The zeros must have exactly the old size, as another size could take new storage and leave
    // the old bytes behind. The temporary vector lives to the end of the statement, long enough to
    // be copied from.
    attribute.SetValue(ByteArray(std::vector<unsigned char>(size, 0).data(), size));
}

// What a key may be used for, taken from its certificate. All flags start false, so nothing is
// allowed unless a certificate says so.
struct Usage {
    bool sign = false;
    bool decrypt = false;
    bool unwrap = false;
    bool derive = false;
};

Usage usageOf(const CardMgrQelPKIParser::Certificate* certificate)
{
    Usage usage;
    if (!certificate)
        return usage;
    // One set bit is enough for its flag, and several bits lead to `sign`. For example 0xA0 is
    // 0x80 and 0x20, which gives sign and unwrap but neither decrypt nor derive.
    const unsigned bits = certificate->GetKeyUsage();
    usage.sign = (bits & (0x80 | 0x40 | 0x04 | 0x02)) != 0;
    usage.decrypt = (bits & 0x10) != 0;
    usage.unwrap = (bits & 0x20) != 0;
    usage.derive = (bits & 0x08) != 0;
    return usage;
}

} // namespace

// Opens nothing yet: modules come with loadModule, and the current reader stays null until
// setReader chooses one.
PKCS11Interface::PKCS11Interface(QObject* guiObject, QQmlEngine* engine)
    : modules_(std::make_unique<QelCertMgrc::ModuleList>()), pinDialog_(guiObject, engine),
      pinPadDialog_(guiObject, engine)
{
}

// The members go in reverse order of declaration, so the dialogs would be destroyed before card_,
// which was given pointers to them. Emptying the card in the body ends its use while dialogs and
// modules all still exist.
PKCS11Interface::~PKCS11Interface()
{
    // The card's session goes before the modules that serve it.
    card_ = QelCertMgrc::Card();
}

void PKCS11Interface::loadModule(const std::wstring& fileName)
{
    QelLog::LogDebug() << "loadModule: Initialization.";
    try {
        modules_->LoadModule(fileName);
        // The list is searched by the file name just loaded, as LoadModule's result is not used.
        // An index at or past the end of the list means that the module was not found.
        const unsigned index = modules_->FindModule(fileName);
        qelstd::QelVector<QelCertMgrc::PKCS11Module*>& modules = modules_->GetModules();
        if (index >= modules.size())
            throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
        using QelCertMgrc::Extensions::Starcos::TarnelModuleCore;
        // A module without this extension is loaded all the same; it just does not get our PIN pad
        // dialog.
        TarnelModuleCore* extension = modules[index]->GetOrCreateExtension<TarnelModuleCore>();
        if (!extension)
            return;
        // An extension of another version refuses the dialog. That is not a failed load, so the
        // exception ends here and no message is shown.
        try {
            extension->SetPINPadDialog(&pinPadDialog_);
        } catch (const QelCertMgrc::Extensions::Starcos::TarnelModule::VersionMismatchException&) {
        }
    } catch (const qelstd::QelException& e) {
        logMgrcException("loadModule", e, 2);
        // Queued, so the message box is shown by the thread of the dialog object and this call
        // does not wait for the user to close it.
        QMetaObject::invokeMethod(CommonDialog::instance(), "displayMessage", Qt::QueuedConnection,
                                  Q_ARG(QString, trObject("Could not load the PKCS #11 library.")),
                                  Q_ARG(CommonDialog::IconType, CommonDialog::Close),
                                  Q_ARG(QString, trObject("Initialization failed")));
    }
}

qelstd::QelVector<QelCertMgrc::Reader*>& PKCS11Interface::GetReaders(bool refresh, bool tokenPresentOnly)
{
    // The stored list is returned as it is, and the current reader and card stay open.
    if (!refresh)
        return readers_;
    // Reader and card are dropped before the modules are asked again, so that neither refers to a
    // reader of the old listing while the new one is built.
    reader_ = nullptr;
    releaseCard();
    readers_.clear();
    for (QelCertMgrc::Reader* reader : modules_->GetReaders(true, tokenPresentOnly)) {
        // Slot information is asked only when the filter is on; a full listing takes each reader
        // without this query.
        if (!tokenPresentOnly || reader->GetSlotInfo().IsTokenPresent())
            readers_.push_back(reader);
    }
    // This is the member itself and not a copy, so the next refresh changes what the caller holds.
    // Positions count in the filtered list: if the first reader is empty and the second holds a
    // token, the second has index 0.
    return readers_;
}

bool PKCS11Interface::setReader(int index)
{
    QelLog::LogDebug() << "setReader: Entering function.";
    if (!modules_) {
        QelLog::LogError() << "PKCS11Interface::setReader - PKCS #11 module was not loaded (m_module == NULL)";
        return false;
    }
    QelLog::LogDebug() << "setReader: Setting slot at index " << static_cast<int64_t>(index) << " as active";
    // The cast to unsigned turns a negative index into a huge one, so a single comparison covers
    // both ends: -1 becomes 4294967295 and is refused. The test comes before anything is dropped,
    // so a bad index leaves the previous reader and card as they were.
    if (static_cast<size_t>(static_cast<unsigned>(index)) >= readers_.size())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // The card of another reader is never used under this one.
    releaseCard();
    reader_ = readers_[static_cast<size_t>(index)];
    // An empty reader still becomes the current one and the result is true; getCard opens a card
    // that is inserted later.
    if (reader_->IsCardPresent()) {
        card_ = QelCertMgrc::Card(reader_, true);
        // The dialogs are set right after opening, before any operation on the card can need to
        // ask for a PIN.
        card_.SetPINDialog(&pinDialog_);
        card_.SetPINPadDialog(&pinPadDialog_);
        applyCardPinRules();
    }
    return true;
}

void PKCS11Interface::applyCardPinRules()
{
    // Starts with the windows' own rules, which stay in force when the card has no CardInfo
    // extension or reading it fails.
    PinRules rules;
    try {
        using QelCertMgrc::Extensions::Starcos::CardInfo;
        if (const CardInfo* info = card_.GetOrCreateExtension<CardInfo>()) {
            // These two lambdas turn the card's structures into the dialog's own types, so that
            // the dialog code needs to know nothing of CardInfo.
            const auto record = [](const CardInfo::PinState& state) {
                return PinRecord{state.minLength, state.maxLength, state.minNewLength};
            };
            const auto policy = [](const CardInfo::PolicyGroup& group) {
                return PinPolicy{group.enabled != 0, group.requiredClasses, group.allowedClasses};
            };
            rules.applyCard(record(info->pin), record(info->puk), record(info->storagePin), policy(info->policyGroup1),
                            policy(info->policyGroup2));
        }
    } catch (const qelstd::QelException& e) {
        // The windows keep their own rules; the card checks the PINs anyway.
        logMgrcException("setReader", e, 3);
    }
    // Set on every path, after a failure too. Skipping it would leave the limits of the card
    // opened before in the PIN windows.
    pinDialog_.setRules(rules);
}

QelCertMgrc::Card* PKCS11Interface::getCard()
{
    // A session handle of 0 means that no session is open. This opens the card again after
    // releaseCard, or for the first time when it was inserted after setReader, with the same steps
    // as setReader.
    if (card_.GetSession().GetHandle() == 0 && reader_ && reader_->IsCardPresent()) {
        card_ = QelCertMgrc::Card(reader_, true);
        card_.SetPINDialog(&pinDialog_);
        card_.SetPINPadDialog(&pinPadDialog_);
        applyCardPinRules();
    }
    // The pointer is to the member, so the caller must not delete it. The card behind it is
    // replaced by releaseCard, setReader and a refreshing GetReaders.
    return card_.GetSession().GetHandle() != 0 ? &card_ : nullptr;
}

void PKCS11Interface::releaseCard()
{
    card_ = QelCertMgrc::Card();
    // The limits of the released card must not be applied to the next one, which may have other
    // lengths or no rules of its own.
    pinDialog_.setRules(PinRules());
}

void PKCS11Interface::checkState()
{
    if (!modules_) {
        QelLog::LogError() << "checkState: PKCS #11 module was not loaded (m_module == NULL)";
        throw CardManagerException(trObject("Application is not initialized."));
    }
    // The test is for an open session, so a chosen reader without a card ends here too. Unlike
    // getCard this never opens a card.
    if (card_.GetSession().GetHandle() == 0) {
        QelLog::LogError() << "checkState: Slot was not set (m_slot == NULL)";
        throw CardManagerException(trObject("No card reader selected."));
    }
}

int PKCS11Interface::login()
{
    QelLog::LogDebug() << "login: Entering function.";
    checkState();
    // The state is asked of the card each time and not remembered.
    const CK_STATE state = card_.GetSession().GetSessionInfo().state;
    // The user is logged in already, so no PIN is asked for.
    if (state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS)
        return LoggedIn;
    // PKCS #11 does not let the security officer and the user be logged in at the same time, so
    // the officer has to go before the user login can succeed.
    if (state == CKS_RW_SO_FUNCTIONS)
        card_.Logout();
    // The typed PIN is wiped by the destructor, so success, a cancel, a wrong PIN and any other
    // exception all clear it.
    struct Wipe {
        PINDialogWrapper& dialog;
        ~Wipe() { dialog.wipeAnswers(); }
    } wipe{pinDialog_};
    try {
        card_.Login(CKU_USER);
    } catch (const QelCertMgrc::Exceptions::UserCancelled&) {
        QelLog::LogDebug() << "login: Log in attempt was cancelled by the user.";
        return Cancelled;
    } catch (const CardError& e) {
        // Only a wrong PIN becomes a return value. Other card errors, a locked PIN for one, go on
        // to the caller as exceptions.
        if (e.GetResultCode() != CKR_PIN_INCORRECT)
            throw;
        QelLog::LogDebug() << "login: Incorrect PIN.";
        return WrongPin;
    }
    QelLog::LogDebug() << "login: Login successful.";
    return LoggedIn;
}

void PKCS11Interface::logout()
{
    QelLog::LogDebug() << "logout: Entering function.";
    try {
        // Without an open card this throws, and the handler below turns it into a log entry, so
        // logout can be called in any state.
        checkState();
        const CK_STATE state = card_.GetSession().GetSessionInfo().state;
        // Nobody is logged in, and PKCS #11 would answer a logout with an error.
        if (state == CKS_RO_PUBLIC_SESSION || state == CKS_RW_PUBLIC_SESSION) {
            QelLog::LogDebug() << "logout: No user logged in. Nothing to do.";
            return;
        }
        card_.Logout();
        QelLog::LogDebug() << "logout: Log out succesful.";
    } catch (const qelstd::QelException& e) {
        // A failed logout only reaches the log. Callers use it to clean up, and it must not
        // replace the outcome of their own operation.
        logMgrcException("logout", e, 3);
    } catch (const CardManagerException& e) {
        logCardManagerException("logout", e, 3);
    }
}

void PKCS11Interface::changePIN()
{
    QelLog::LogDebug() << "changePIN: Entering function.";
    checkState();
    QelLog::LogDebug() << "changePIN: Ensuring that the user is logged out.";
    // Since logout does not pass its failures on, the PIN change is attempted even when it failed,
    // and the card decides then.
    logout();
    struct Wipe {
        PINDialogWrapper& dialog;
        ~Wipe() { dialog.wipeAnswers(); }
    } wipe{pinDialog_};
    card_.ChangePIN(CKU_USER);
    QelLog::LogDebug() << "changePIN: PIN succesfully changed.";
}

void PKCS11Interface::unlockPIN()
{
    QelLog::LogDebug() << "unlockPIN: Entering function.";
    checkState();
    QelLog::LogDebug() << "unlockPIN: Ensuring that the user is logged out.";
    logout();
    // Holds for both answers, the PUK and the new PIN, on every way out of the function.
    struct Wipe {
        PINDialogWrapper& dialog;
        ~Wipe() { dialog.wipeAnswers(); }
    } wipe{pinDialog_};
    card_.UnlockPIN();
    QelLog::LogDebug() << "unlockPIN: PIN succesfully unlocked.";
}

void PKCS11Interface::destroyObject(const QelCertMgrc::Object* object)
{
    checkState();
    // Removes the object from the card only. The C++ object still belongs to the caller, who can
    // describe it afterwards and has to delete it.
    card_.DestroyObject(object);
}

QelCertMgrc::RSAPrivateKey* PKCS11Interface::findPrivateKey(const ByteArray& id)
{
    checkState();
    const QelCertMgrc::ByteArrayAttribute idAttribute(CKA_ID, id);
    QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> classAttribute(
        CKA_CLASS, QelCertMgrc::ObjectClass::Class::PrivateKey);
    // Both attributes have to match, so a certificate or public key with the same identifier is
    // not returned.
    qelstd::QelVector<QelCertMgrc::Object*> found = card_.FindObjects({&idAttribute, &classAttribute});
    QelCertMgrc::RSAPrivateKey* key = nullptr;
    if (!found.empty()) {
        key = dynamic_cast<QelCertMgrc::RSAPrivateKey*>(found[0]);
        // Clearing the slot takes the key out of the clean-up loop below, where deleting a null
        // pointer does nothing. A first match that is not an RSA key stays in the list and is
        // deleted with the rest, and the result is null.
        if (key)
            found[0] = nullptr;
    }
    for (QelCertMgrc::Object* object : found)
        delete object;
    return key;
}

QelCertMgrc::RSAPrivateKey* PKCS11Interface::findPrivateKey(const QByteArray& id)
{
    return findPrivateKey(ByteArray(reinterpret_cast<const unsigned char*>(id.constData()), static_cast<size_t>(id.size())));
}

QelCertMgrc::X509Certificate* PKCS11Interface::importCertificate(const CardMgrQelPKIParser::Certificate& certificate,
                                                                 unsigned long category, const QByteArray& cmfPackage)
{
    QelLog::LogDebug() << "Importing certificate.";
    checkState();
    QelCertMgrc::X509Certificate object;
    // A token object is stored on the card; a session object would be gone when the session
    // closes.
    object.Token.SetValue(true);
    const bool ownModule = reader_ && reader_->GetModule() && reader_->GetModule()->IsTarnelModule();
    // Another vendor's module expects a plain certificate as the value, so it gets the DER even
    // when a package was passed in.
    if (ownModule && !cmfPackage.isEmpty())
        object.Value.SetValue(ByteArray(reinterpret_cast<const unsigned char*>(cmfPackage.constData()),
                                        static_cast<size_t>(cmfPackage.size())));
    else
        object.Value.SetValue(certificate.GetDer());
    object.Subject.SetValue(certificate.GetSubjectDer());
    // The identifier of the key it certifies, as an imported key gets it.
    const ByteArray id = certificateKeyIdentifier(certificate.GetDer());
    // A certificate whose key cannot be read is still stored, just without an identifier.
    if (!id.empty())
        object.Id.SetValue(id);
    object.CertificateCategory.SetValue(static_cast<QelCertMgrc::CertificateCategory::Category>(category));
    QelCertMgrc::Object* created = nullptr;
    card_.CreateObject(object, &created);
    QelLog::LogDebug() << "Certificate succesfully imported.";
    // The card's answer is checked for its type. An object of another type is deleted here and the
    // result is null although the card accepted the object, so callers have to allow for null.
    auto* result = dynamic_cast<QelCertMgrc::X509Certificate*>(created);
    if (!result)
        delete created;
    return result;
}

QelCertMgrc::RSAPublicKey* PKCS11Interface::importRSAKey(EVP_PKEY* key,
                                                         const CardMgrQelPKIParser::Certificate* certificate,
                                                         std::unique_ptr<QelCertMgrc::Object>* storedPrivateKey)
{
    QelLog::LogDebug() << "importRSAKey: Entering function.";
    checkState();
    const Usage usage = usageOf(certificate);

    QelCertMgrc::RSAPrivateKey privateKey;
    // Whatever ends the import, the components go wiped.
    struct WipeSecrets {
        // Declared after `privateKey`, so it is destroyed first and still finds the components to
        // overwrite. Modulus and public exponent are missing from the list because they are no
        // secrets.
        QelCertMgrc::RSAPrivateKey& key;
        ~WipeSecrets()
        {
            for (QelCertMgrc::ByteArrayAttribute* component :
                 {&key.PrivateExponent, &key.Prime1, &key.Prime2, &key.Exponent1, &key.Exponent2, &key.Coefficient})
                wipeComponent(*component);
        }
    } wipeSecrets{privateKey};

    // The key is stored on the card, is visible only after login, and its secret components cannot
    // be read back in the clear.
    privateKey.Token.SetValue(true);
    privateKey.Private.SetValue(true);
    privateKey.Sensitive.SetValue(true);
    privateKey.Modulus.SetValue(keyComponent(key, OSSL_PKEY_PARAM_RSA_N));
    // A key that is not RSA has no modulus and stops here, before anything is written to the card.
    if (privateKey.Modulus.GetValue().empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // What this program writes it reads back: its key-certificate groups
    // join the objects of one key by their identifier.
    const ByteArray id = keyIdentifier(privateKey.Modulus.GetValue());
    if (id.empty())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    privateKey.Id.SetValue(id);
    privateKey.PublicExponent.SetValue(keyComponent(key, OSSL_PKEY_PARAM_RSA_E));
    // From here on the components are secret, so they go through setComponent, which wipes its
    // intermediate copy.
    setComponent(privateKey.PrivateExponent, key, OSSL_PKEY_PARAM_RSA_D);
    setComponent(privateKey.Prime1, key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    setComponent(privateKey.Prime2, key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    setComponent(privateKey.Exponent1, key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    setComponent(privateKey.Exponent2, key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    setComponent(privateKey.Coefficient, key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    privateKey.Sign.SetValue(usage.sign);
    privateKey.Decrypt.SetValue(usage.decrypt);
    privateKey.Unwrap.SetValue(usage.unwrap);
    privateKey.Derive.SetValue(usage.derive);

    // The public half mirrors the private one: what the private key may sign, decrypt or unwrap,
    // this one may verify, encrypt or wrap. Both carry the same identifier, which ties them
    // together.
    QelCertMgrc::RSAPublicKey publicKey;
    publicKey.Token.SetValue(true);
    publicKey.Modulus.SetValue(privateKey.Modulus.GetValue());
    publicKey.PublicExponent.SetValue(privateKey.PublicExponent.GetValue());
    publicKey.Id.SetValue(id);
    publicKey.Verify.SetValue(usage.sign);
    publicKey.Encrypt.SetValue(usage.decrypt);
    publicKey.Wrap.SetValue(usage.unwrap);
    publicKey.Derive.SetValue(usage.derive);

    QelLog::LogDebug() << "importRSAKey: Importing private key...";
    QelCertMgrc::Object* createdPrivate = nullptr;
    // The private key goes first. If this throws, nothing has been stored and nothing has to be
    // undone.
    card_.CreateObject(privateKey, &createdPrivate);
    std::unique_ptr<QelCertMgrc::Object> storedPrivate(createdPrivate);

    QelLog::LogDebug() << "importRSAKey: Importing public key...";
    QelCertMgrc::Object* createdPublic = nullptr;
    try {
        try {
            card_.CreateObject(publicKey, &createdPublic);
        } catch (const QelCertMgrc::Exceptions::InvalidArgument& e) {
            // Only this code is taken as a sign that the public key exists already; other refusals
            // go to the clean-up below.
            if (e.GetResultCode() != CKR_ATTRIBUTE_VALUE_INVALID)
                throw;
            // The public key is on the card already.
            QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> classAttribute(
                CKA_CLASS, QelCertMgrc::ObjectClass::Class::PublicKey);
            // Searched by modulus and not by identifier, since a key stored earlier may carry
            // another CKA_ID.
            qelstd::QelVector<QelCertMgrc::Object*> found = card_.FindObjects({&publicKey.Modulus, &classAttribute});
            // Exactly one match is accepted. None means that the card refused the value for some
            // other reason, and several leave open which one is meant; in both cases the card's
            // refusal is thrown again.
            if (found.size() != 1) {
                for (QelCertMgrc::Object* object : found)
                    delete object;
                throw;
            }
            // The key found is used as it is; its identifier and usage flags are not changed.
            createdPublic = found[0];
        }
    } catch (...) {
        // The half pair does not stay on the card.
        if (storedPrivate) {
            // A failed removal is only logged, so that the caller gets the error that made the
            // import fail.
            try {
                card_.DestroyObject(storedPrivate.get());
            } catch (const qelstd::QelException& e) {
                logMgrcException("importRSAKey", e, 2);
            }
        }
        throw;
    }
    auto* result = dynamic_cast<QelCertMgrc::RSAPublicKey*>(createdPublic);
    if (!result) {
        delete createdPublic;
        throw QelCertMgrc::Exceptions::InternalError(0, L"The stored public key is not an RSA key.");
    }
    QelLog::LogDebug() << "importRSAKey: Key sucesfully imported.";
    // Lets the caller remove the private key again if a later step fails. Without the parameter
    // only the C++ object is freed, and the key stays on the card.
    if (storedPrivateKey)
        *storedPrivateKey = std::move(storedPrivate);
    return result;
}

QelCertMgrc::RSAPublicKey* PKCS11Interface::importRSAKey(RSA* key)
{
    // The envelope shares the key, it copies none of its components.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> envelope(EVP_PKEY_new(), EVP_PKEY_free);
    // set1 takes a reference of its own, so freeing the envelope leaves the caller's reference
    // intact. A null key is refused here.
    if (!envelope || !key || EVP_PKEY_set1_RSA(envelope.get(), key) != 1)
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    // Without a certificate usageOf returns every flag false.
    return importRSAKey(envelope.get(), nullptr);
}
