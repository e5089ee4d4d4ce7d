#include "signer/services/IInetTransferConfig.h"

#include "platform/SecureWipe.h"

IInetTransferConfig::~IInetTransferConfig() {
    qelwin::SecureWipe(proxyPassword_);
    qelwin::SecureWipe(serverPassword_);
}

void IInetTransferConfig::SetProxyPassword(const std::string& password) {
    qelwin::SecureWipe(proxyPassword_);
    proxyPassword_ = password;
}
