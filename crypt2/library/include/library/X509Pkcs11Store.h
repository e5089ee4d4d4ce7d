// The X.509 certificates on the tokens of the loaded PKCS#11 module, with
// private keys through the "pkcs11" OpenSSL engine (addressed as
// "slot_<slot id in decimal>-id_<object id in hex>"). The token sessions of the
// keys handed out stay open until the store closes them.
#pragma once

#include <crypt2/X509Store.h>

#include <memory>
#include <string>
#include <vector>

namespace QelCertMgrc {
class Card;
class Object;
} // namespace QelCertMgrc

namespace QelCrypt2Lib {

class X509Pkcs11Store : public X509Store {
public:
    X509Pkcs11Store();
    ~X509Pkcs11Store() override;

    // False without a loaded module; otherwise rebuilds the module's reader
    // list and raises 126 when there is no reader.
    bool Open();
    // Releases the cards (and sessions) of the keys handed out.
    void CloseNative();
    // Logs the kept cards out, then releases them.
    void Logout();

    bool FindCertificate(X509Certificate& cert, bool loadKey) override;
    qelstd::QelVector<X509Certificate> GetCertificates() override;

    // The engine's key for the identifier; raises 101, 107 or 127 to 130
    // by the engine's first error.
    EVP_PKEY* LoadPrivateKey(const std::string& keyId);
    // "slot_<slot>-id_<id>": the slot in decimal as the engine reads it, the
    // id in lower-case hexadecimal.
    static std::string KeyIdentifier(unsigned long slotId, const std::vector<unsigned char>& objectId);
    // The library's number for the engine's first error.
    static int ErrorNumberOf(unsigned long error);

private:
    std::vector<std::unique_ptr<QelCertMgrc::Card>> m_cards;
};

} // namespace QelCrypt2Lib
