#include "pki2/KeyFlags.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

namespace {
constexpr int AT_KEYEXCHANGE = 1;
constexpr int AT_SIGNATURE = 2;
constexpr uint32_t PROV_RSA_FULL = 1;
constexpr uint32_t PROV_RSA_AES = 24;
} // namespace

int ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(uint32_t flags)
{
    int result = 0;
    if (flags & (Sign_QELAPP | ESign))
        result = AT_SIGNATURE;
    else if (flags & SignDecrypt)
        result = AT_KEYEXCHANGE;
    else if (flags & Sign)
        result = AT_SIGNATURE;
    Log::Debug() << "ConvertKeyFlagsToDefaultWindowsKeySpec: from " << flags << " to " << result;
    return result;
}

int ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(uint32_t flags)
{
    if (flags & Sign_QELAPP)
        return 10;
    if (flags & ESign)
        return 6;
    if (flags & SignEsign)
        return 3;
    if (flags & SignDecrypt)
        return 1;
    if (flags & Sign)
        return 2;
    if (flags == 0)
        return 0;
    QelPKI2Exception::Throw(102, L"Wrong KeySpec!");
}

uint32_t ProviderManagerImplWin::ConvertKeySpecToKeyFlags(uint32_t keySpec)
{
    switch (keySpec) {
    case 0: return 0;
    case 1: return SignDecrypt;
    case 2: return Sign;
    case 3: return SignEsign;
    case 6: return ESign;
    case 10: return Sign_QELAPP;
    default: QelPKI2Exception::Throw(102, L"Invalid keySpec.");
    }
}

uint32_t ProviderManagerImplWin::ConvertProvTypePkiToWin(uint32_t providerType)
{
    switch (providerType) {
    case 0: return PROV_RSA_FULL;
    case 1: return PROV_RSA_AES;
    case 2: return 0;
    default: QelPKI2Exception::Throw(102, L"Invalid prov type");
    }
}

int ProviderManagerImplWin::ConvertProvTypeWinToPki(uint32_t windowsType)
{
    switch (windowsType) {
    case PROV_RSA_FULL: return 0;
    case PROV_RSA_AES: return 1;
    case 0: return 2;
    default: QelPKI2Exception::Throw(102, L"Invalid prov type");
    }
}

} // namespace QelPKI2Lib
