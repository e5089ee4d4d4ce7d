#include "signer/services/TarnelUtils.h"

#include <filesystem>

#include "platform/SystemFolder.h"
#include "platform/WinErrorExtra.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/services/MinidriverLink.h"

namespace {

constexpr const char* kTarnelCspName = "TarnelCSP";
constexpr const char* kBaseCardProviderName = "Microsoft Base Smart Card Crypto Provider";
constexpr uint32_t kRsaFull = 1;
constexpr const char* kCardNames[] = {"Qel Starcos 3.7 eSign", "Qel Starcos 3 eSign", "Qel Starcos 3",
                                      "G&D Starcos 3.0"};
constexpr const char* kTarnelCspFile = "libTarnelCsp.so";
// The older CSP's vendor parameters that make it forget its PINs.
constexpr uint32_t kTarnelForgetParams[] = {0x10000033, 0x10000031};

constexpr const char16_t* kPinCacheExpiration = u"Qel Tarnel Minidriver PIN cache expiration time";
constexpr const char16_t* kImportRootDer = u"Qel Tarnel Minidriver import root cert DER";
constexpr const char16_t* kImportRootQel = u"Qel Tarnel Minidriver import root cert Qel format";
constexpr const char16_t* kContainerIndex = u"Qel Tarnel Minidriver container index";
constexpr const char16_t* kKeyCertificate = u"SmartCardKeyCertificate";

bool SameProvider(const TCryptProvider& provider, const char* name)
{
    return TUtil::CompareNoCase(provider.GetName(), name) == 0 && provider.GetType() == kRsaFull;
}

bool InSystemFolder(const char* fileName)
{
    const std::optional<std::string> folder = qelwin::SystemFolder();
    std::error_code ignored;
    return folder && std::filesystem::exists(*folder + "/" + fileName, ignored);
}

} // namespace

bool TarnelUtils::IsTarnelCsp(const TCryptProvider& provider)
{
    return SameProvider(provider, kTarnelCspName);
}

bool TarnelUtils::IsTarnelCspName(const std::string& providerName)
{
    return TUtil::CompareNoCase(providerName, kTarnelCspName) == 0;
}

bool TarnelUtils::IsTarnelCardName(const std::string& cardName)
{
    for (const char* name : kCardNames)
        if (cardName == name)
            return true;
    return false;
}

bool TarnelUtils::IsMinidriverCardProvider(const TCryptProvider& provider, const std::string& cardName)
{
    return SameProvider(provider, kBaseCardProviderName) && IsTarnelCardName(cardName);
}

bool TarnelUtils::IsTarnelProvider(const TCryptProvider& provider, const std::string& cardName)
{
    return IsTarnelCsp(provider) || IsMinidriverCardProvider(provider, cardName);
}

bool TarnelUtils::IsTarnelProviderName(const std::string& providerName, const std::string& cardName)
{
    return IsTarnelCspName(providerName) ||
           (TUtil::CompareNoCase(providerName, kBaseCardProviderName) == 0 && IsTarnelCardName(cardName));
}

bool TarnelUtils::IsMinidriverInstalled()
{
    for (const char* fileName : MinidriverLink::kFileNames)
        if (InSystemFolder(fileName))
            return true;
    return false;
}

bool TarnelUtils::IsTarnelCspInstalled()
{
    return InSystemFolder(kTarnelCspFile);
}

void TarnelUtils::ClearPinCache(const std::string& reader)
{
    for (uint32_t param : kTarnelForgetParams)
        TCryptoapi::SetTarnelProviderParam(param);
    if (reader.empty())
        return;
    MinidriverLink link;
    std::unique_ptr<MinidriverLink::CardData> card = link.GetCardData(reader);
    const std::vector<uint8_t> none(4, 0);
    if (card->SetProperty(kPinCacheExpiration, none, 0) != 0)
        throw MinidriverLinkError("CardSetProperty: Failed to set property PIN_CACHE_EXPIRATION_TIME normal");
    if (card->SetProperty(kPinCacheExpiration, none, 1) != 0)
        throw MinidriverLinkError("CardSetProperty: Failed to set property PIN_CACHE_EXPIRATION_TIME esign");
}

bool TarnelUtils::ImportCACertificate(const std::string& reader, const std::vector<uint8_t>& certificate,
                                      bool ownFormat)
{
    try {
        if (certificate.empty())
            throw MinidriverLinkError("ImportCACertificate: ca_cert is empty", true);
        MinidriverLink link;
        std::unique_ptr<MinidriverLink::CardData> card = link.GetCardData(reader);
        if (card->SetProperty(ownFormat ? kImportRootQel : kImportRootDer, certificate, 0) != 0)
            throw MinidriverLinkError("CardSetProperty: Failed to set IMPORT_ROOT_CERT_QEL");
        return true;
    } catch (const MinidriverLinkError&) {
        return false;
    }
}

uint32_t TarnelUtils::ImportCertificate(const std::string& reader, const std::string& container, uint32_t flags,
                                        const std::vector<uint8_t>& certificateDer)
{
    try {
        if (certificateDer.empty())
            throw MinidriverLinkError("ImportCertificate: cert_der is empty", true);
        if (container.empty())
            throw MinidriverLinkError("ImportCertificate: container is empty", true);
        MinidriverLink link;
        std::unique_ptr<MinidriverLink::CardData> card = link.GetCardData(reader);
        // The container's name as UTF-16 with its terminator; the index comes
        // back in the same buffer.
        const std::u16string name = TUtil::StrToWStr(container, 0);
        std::vector<uint8_t> buffer;
        for (char16_t unit : name) {
            buffer.push_back(static_cast<uint8_t>(unit & 0xFF));
            buffer.push_back(static_cast<uint8_t>(unit >> 8));
        }
        buffer.insert(buffer.end(), {0, 0});
        uint32_t length = 0;
        if (card->GetProperty(kContainerIndex, buffer, length, 0) != 0)
            throw MinidriverLinkError("CardGetProperty: Failed to get CONTAINER_INDEX");
        if (length != 1)
            throw MinidriverLinkError("CarGetProperty: outSize is wrong");
        const uint32_t result = card->SetContainerProperty(buffer[0], kKeyCertificate, certificateDer, flags);
        if (result == 0)
            return 0;
        if (result == static_cast<uint32_t>(qelwin::ERROR_NOT_FOUND) || result == kNteNotFound)
            return kNteNotFound;
        throw MinidriverLinkError("CardSetProperty: Failed to set CERTIFICATE_PROPERTY");
    } catch (const MinidriverLinkError&) {
        return kNteFail;
    }
}
