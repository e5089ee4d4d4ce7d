#include "library/X509Pkcs11Store.h"

#include "library/CryptEngines.h"
#include "library/Pkcs11Manager.h"
#include "library/ProviderKeyLoader.h"

#include <crypt2/CryptException.h>

#include <certmgr/Card.h>
#include <certmgr/Object.h>
#include <certmgr/PKCS11Module.h>
#include <certmgr/Reader.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>

namespace QelCrypt2Lib {
namespace {

using QelCertMgrc::Card;
using QelCertMgrc::Object;
using QelCertMgrc::Reader;

// Object class mask of the certificate objects.
constexpr unsigned kCertificateObjects = 2;

// Frees the objects of one search.
class Objects {
public:
    explicit Objects(qelstd::QelVector<Object*> objects) : m_objects(std::move(objects)) {}
    ~Objects()
    {
        for (Object* object : m_objects)
            delete object;
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    const qelstd::QelVector<Object*>& Get() const { return m_objects; }

private:
    qelstd::QelVector<Object*> m_objects;
};

// The X.509 certificate of a token object, or null for another kind of
// object. Unset attributes raise the certificate manager's exception.
const QelCertMgrc::X509Certificate* AsX509(const Object* object)
{
    if (object->Class.GetValue() != QelCertMgrc::ObjectClass::Class::Certificate)
        return nullptr;
    const auto* certificate = dynamic_cast<const QelCertMgrc::Certificate*>(object);
    if (certificate == nullptr ||
        certificate->CertificateType.GetValue() != QelCertMgrc::CertificateType::Type::X509)
        return nullptr;
    return dynamic_cast<const QelCertMgrc::X509Certificate*>(object);
}

X509Certificate Imported(const QelCertMgrc::X509Certificate& object)
{
    const auto& der = object.Value.GetValue();
    return X509Certificate(der.data(), static_cast<int>(der.size()));
}

// The readers of the module that hold a token, as the module last listed
// them. A token that was never initialised holds nothing and opens no
// session; it is left out.
std::vector<Reader*> ReadersWithTokens()
{
    std::vector<Reader*> readers;
    QelCertMgrc::PKCS11Module* module = Pkcs11Manager::GetInstance().GetModule();
    if (module == nullptr)
        return readers;
    for (Reader* reader : module->GetReaders(false, false))
        if (reader->GetSlotInfo().IsTokenPresent() && (reader->GetTokenInfo().flags & CKF_TOKEN_INITIALIZED) != 0)
            readers.push_back(reader);
    return readers;
}

} // namespace

X509Pkcs11Store::X509Pkcs11Store() = default;

X509Pkcs11Store::~X509Pkcs11Store()
{
    CloseNative();
}

bool X509Pkcs11Store::Open()
{
    QelCertMgrc::PKCS11Module* module = Pkcs11Manager::GetInstance().GetModule();
    if (module == nullptr)
        return false;
    CloseNative();
    if (module->GetReaders(true, true).empty())
        ThrowCryptException(126, L"");
    return true;
}

void X509Pkcs11Store::CloseNative()
{
    m_cards.clear();
}

void X509Pkcs11Store::Logout()
{
    for (const std::unique_ptr<Card>& card : m_cards)
        card->GetSession().Logout();
    CloseNative();
}

qelstd::QelVector<X509Certificate> X509Pkcs11Store::GetCertificates()
{
    qelstd::QelVector<X509Certificate> certificates;
    for (Reader* reader : ReadersWithTokens()) {
        Card card(reader);
        const Objects objects(card.FindObjects(kCertificateObjects));
        for (const Object* object : objects.Get())
            if (const QelCertMgrc::X509Certificate* x509 = AsX509(object))
                certificates.push_back(Imported(*x509));
    }
    return certificates;
}

bool X509Pkcs11Store::FindCertificate(X509Certificate& cert, bool loadKey)
{
    bool found = false;
    for (Reader* reader : ReadersWithTokens()) {
        auto card = std::make_unique<Card>(reader);
        const Objects objects(card->FindObjects(kCertificateObjects));
        for (const Object* object : objects.Get()) {
            const QelCertMgrc::X509Certificate* x509 = AsX509(object);
            if (x509 == nullptr)
                continue;
            X509Certificate taken = Imported(*x509);
            if (!taken.Equals(cert))
                continue;
            if (loadKey) {
                const auto& id = x509->Id.GetValue();
                const std::string keyId = KeyIdentifier(
                    card->GetSession().GetSessionInfo().slotId, std::vector<unsigned char>(id.begin(), id.end()));
                AttachPrivateKey(taken, LoadPrivateKey(keyId));
                m_cards.push_back(std::move(card));
            }
            cert = taken;
            found = true;
            break;
        }
    }
    return found;
}

std::string X509Pkcs11Store::KeyIdentifier(unsigned long slotId, const std::vector<unsigned char>& objectId)
{
    // Debian's "pkcs11" engine reads the slot number in decimal.
    char slot[32];
    std::snprintf(slot, sizeof slot, "%lu", slotId);
    std::string text = std::string("slot_") + slot + "-id_";
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned char byte : objectId) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

int X509Pkcs11Store::ErrorNumberOf(unsigned long error)
{
    const unsigned long reason = error & 0xFFF;
    if (error == 0x80005050 || error == 0x80005006)
        return 128;
    if (error == 0x800050A0 || error == 0x25066067 || reason == 0xA0)
        return 130;
    if (error == 0x800050A4 || reason == 0xA4)
        return 129;
    if (error == 0x26096080)
        return 128;
    if (reason == 0xE0)
        return 127;
    return 107;
}

EVP_PKEY* X509Pkcs11Store::LoadPrivateKey(const std::string& keyId)
{
    ENGINE* engine = GetPkcs11Engine();
    if (engine == nullptr)
        ThrowCryptException(101, L"Cannot get engine.");
    ERR_clear_error();
    EVP_PKEY* key = nullptr;
    {
        KeyLoadingLock lock;
        key = LoadEnginePrivateKey(lock, engine, keyId.c_str());
    }
    if (key != nullptr) {
        ReleaseEngine(engine);
        return key;
    }
    const unsigned long error = ERR_peek_error();
    ERR_clear_error();
    ReleaseEngine(engine);
    ThrowCryptException(ErrorNumberOf(error), L"");
}

} // namespace QelCrypt2Lib
