// The container whose certificate the system's logon uses: exactly one on
// the maker's card carries the mark.
#pragma once

#include "certmgr/Card.h"
#include "certmgr/extensions/ExtensionBase.h"

namespace QelCertMgrc {

class X509Certificate;

namespace Extensions {
namespace Starcos {

class WinlogonCertSetter : public Extension<Card> {
public:
    // InvalidArgument "card doesn't support Winlogon containers" without the
    // card core.
    explicit WinlogonCertSetter(Card* card);
    ~WinlogonCertSetter() override;

    bool IsCertForWinLogon(const X509Certificate* certificate);
    // Marks the certificate's container and clears the mark on every other.
    void SetCertForWinLogon(const X509Certificate* certificate);
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
