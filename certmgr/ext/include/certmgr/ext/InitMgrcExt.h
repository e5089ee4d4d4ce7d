// The card manager's one-time start-up of the library's extensions: the
// card core's configuration and log channel, then the extension providers.
// Call once, after the OpenSSL start-up and before any module is loaded.
#pragma once

namespace QelCertMgrc {

void InitMgrcExt();

// The [Pkcs11] LogLevelCore value read by InitMgrcExt.
int GetMgrcExtCoreLogLevel();

} // namespace QelCertMgrc
