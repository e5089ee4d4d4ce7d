// A certificate of the maker's card into the current user's certificate
// stores: personal ones into "MY" with the key-provider record of their
// card key, others' into "AddressBook", authorities' into "Root" when their
// own key verifies them and "CA" otherwise.
#pragma once

#include "certmgr/Card.h"
#include "certmgr/extensions/ExtensionBase.h"

namespace QelCertMgrc {

class X509Certificate;

namespace Extensions {
namespace Starcos {

class WindowsCertificateStore : public Extension<Card> {
public:
    enum CertificateType { Personal = 0, OtherPeople = 1, Authority = 2 };

    // InvalidArgument "Card is not Starcos" without the card core.
    explicit WindowsCertificateStore(Card* card);
    ~WindowsCertificateStore() override;

    // Replaces a stored copy of the same certificate.
    void AddCertificate(const X509Certificate* certificate, int type);
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
