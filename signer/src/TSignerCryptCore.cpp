// The engine's core of every signature and encryption of a text: the
// request, its confirmation, the role certificates it needs, the renewal
// check of the signing certificate, signing and enveloping.
#include "SignerErrors.h"
#include "platform/CryptoApiTypes.h"
#include "platform/CryptUI.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSignEncDlg.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilUi.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr uint32_t kErrorChain = 3027;
constexpr uint32_t kCardCertificates = 4;
const std::u16string kAuthenticationPrefix = u"VelmarAuthenticationString:\r\n";
constexpr uint32_t kSha1Default = 1;

// The code of a role whose certificate is not set.
uint32_t RoleNotSetCode(uint32_t role) {
    switch (role) {
    case 0: return 3014;
    case 1: return 3024;
    case 2: return 3025;
    case 3: return 3026;
    case 5: return 3013;
    default: return 6;
    }
}

} // namespace

uint32_t TSigner::SetCertBySerialNumber(uint32_t role, const std::string& serial) {
    TCertInfo current;
    if (GetRoleCert(role, current, false, false) && current.GetSerialNumberDec() == serial)
        return 0;
    TCertInfo found;
    bool ok = false;
    if (role == 3) {
        ok = cryptoApi_.RecordBySerialNumber(u"AddressBook", serial, found);
    } else if (role <= 2 || role == 4) {
        if (cryptoApi_.CurrentHasCapability(kCardCertificates)) {
            for (const TCertInfo& candidate : cryptoApi_.GetProviderCertificates()) {
                if (!candidate.serialHex.empty() && candidate.GetSerialNumberDec() == serial) {
                    found = candidate;
                    ok = true;
                    break;
                }
            }
        } else {
            ok = cryptoApi_.RecordBySerialNumber(u"MY", serial, found);
        }
    } else {
        return kErrorInternal;
    }
    if (!ok)
        return kErrorNotFound;
    certManager_.AddToRole(role, found, true);
    return GetRoleCert(role, current, false, false) && current.GetSerialNumberDec() == serial ? 0
                                                                                                  : kErrorNotFound;
}

bool TSigner::SignString(const std::u16string& message, int32_t inclusion, bool detached, const std::u16string& serial,
                         const std::u16string& issuerDn, std::u16string& out) {
    Trace("SignString", __LINE__);
    const std::string narrowSerial = TUtil::WideToMultiByte(serial, 0);
    TLog::Write(kTrace, "msg      : %.32s", TUtil::WideToMultiByte(message, 0).c_str());
    TLog::Write(kTrace, "add_cert : %ld", static_cast<long>(inclusion));
    TLog::Write(kTrace, "detached : %d", detached ? 1 : 0);
    TLog::WriteStr(kTrace, "issuer_dn: " + TUtil::WideToMultiByte(issuerDn, 0));
    TLog::WriteStr(kTrace, "sn       : " + narrowSerial);
    uint32_t operation = inclusion == 2 ? TCryptRequest::kSignSignature | TCryptRequest::kSenderKeyExchange
                                        : TCryptRequest::kSignSignature;
    if (!serial.empty()) {
        if (const uint32_t code = SetCertBySerialNumber(1, narrowSerial); code != 0)
            return Outcome(code);
        operation |= TCryptRequest::kSignatureCertFixed | TCryptRequest::kBySerialNumber;
    }
    return CryptMessage(operation, static_cast<uint32_t>(inclusion), detached, issuerDn, message, out) == 0;
}

bool TSigner::SignAuthenticationString(const std::u16string& message, const std::u16string& issuerDn,
                                       std::u16string& out) {
    Trace("SignAuthenticationString", __LINE__);
    TLog::Write(kTrace, "msg      : %.32s", TUtil::WideToMultiByte(message, 0).c_str());
    TLog::WriteStr(kTrace, "issuer_dn: " + TUtil::WideToMultiByte(issuerDn, 0));
    SetMessagePreviewRTF(std::u16string());
    return CryptMessage(TCryptRequest::kSignAuthentication, 1, false, issuerDn, kAuthenticationPrefix + message,
                        out) == 0;
}

bool TSigner::SignIdpAuthenticationString(const std::u16string& message, const std::u16string& issuerDn,
                                          std::u16string& out) {
    Trace("SignIdpAuthenticationString", __LINE__);
    TLog::Write(kTrace, "msg      : %.32s", TUtil::WideToMultiByte(message, 0).c_str());
    TLog::WriteStr(kTrace, "issuer_dn: " + TUtil::WideToMultiByte(issuerDn, 0));
    SetMessagePreviewRTF(std::u16string());
    return CryptMessage(TCryptRequest::kSignIdpAuthentication, 1, false, issuerDn, kAuthenticationPrefix + message,
                        out) == 0;
}

bool TSigner::CheckSignCert(const std::u16string& issuerDn) {
    Trace("CheckSignCert", __LINE__);
    TLog::WriteStr(kTrace, "issuer_dn: " + TUtil::WideToMultiByte(issuerDn, 0));
    return Outcome(PrepareRoleCerts(TCryptRequest::kSignSignature, issuerDn, true));
}

uint32_t TSigner::GetSignFlags() {
    Trace("GetSignFlags", __LINE__, ". value " + std::to_string(signFlags_));
    return signFlags_;
}

bool TSigner::SetSignFlags(uint32_t flags) {
    Trace("SetSignFlags", __LINE__, ". value " + std::to_string(flags));
    signFlags_ = flags;
    return true;
}

int TSigner::ShowSignEncDialog(uint32_t contentFlags, TCryptRequest& request) {
    TSignEncDlg dialog(*this);
    dialog.flags = contentFlags;
    dialog.fileMode = request.fileList;
    dialog.issuerDn = TUtil::WideToMultiByte(request.issuerDN, 0);
    const TSignerAlg* hash = FindHashAlgorithm(hashAlgorithm_);
    dialog.hashAlgId = hashAlgorithm_ == kNoHash || hash == nullptr ? 0 : hash->algId;
    std::string about;
    About(about);
    // The about text without its build time.
    dialog.callerLabel = TUtil::MultiByteToWide(about.substr(0, about.find(" (built")), 0);
    for (const TCryptItem& item : request.items)
        dialog.items.push_back({item.data, item.fileName, item.preview, item.hashAlgId, item.hash});
    const int answer = dialog.DoModal(qelwin::GetActiveWindow());
    for (size_t i = 0; i < request.items.size() && i < dialog.items.size(); ++i) {
        request.items[i].hashAlgId = dialog.items[i].hashAlgId;
        request.items[i].hash = dialog.items[i].hashText;
    }
    return answer;
}

uint32_t TSigner::PrepareRoleCerts(uint32_t operation, const std::u16string& issuerDn, bool renewalSearch) {
    static const struct {
        uint32_t bit;
        uint32_t role;
        bool withIssuer;
    } kRoles[] = {{TCryptRequest::kSignAuthentication, 0, true},
                  {TCryptRequest::kSignSignature, 1, true},
                  {TCryptRequest::kSenderKeyExchange, 2, true},
                  {TCryptRequest::kEncrypt, 3, false},
                  {TCryptRequest::kSignIdpAuthentication, 5, false}};
    for (const auto& entry : kRoles) {
        if ((operation & entry.bit) == 0)
            continue;
        TCertInfo record;
        if (GetRoleCert(entry.role, record, renewalSearch, true))
            continue;
        if (certManager_.HasChosen(entry.role))
            return kErrorCertificate;
        TCertInfo chosen;
        const uint32_t code = SelectRoleCert(
            entry.role, entry.withIssuer ? TUtil::WideToMultiByte(issuerDn, 0) : std::string(), chosen, false);
        if (code != 0)
            return code;
    }
    return 0;
}

uint32_t TSigner::ConfirmCrypt(TCryptRequest& request) {
    request.confirmed = 0;
    const uint32_t code =
        PrepareRoleCerts(request.operation, request.issuerDN, (request.operation & TCryptRequest::kBySerialNumber) == 0);
    if (code != 0)
        return code;
    if ((request.operation & TCryptRequest::kAuthentication) != 0 || (request.cryptOptions & kCryptNoGui) != 0)
        return 0;
    uint32_t flags = 0;
    if ((request.cryptOptions & kCryptGuiViewFormated) != 0)
        flags |= 0x200;
    if ((request.operation & TCryptRequest::kSignSignature) != 0) {
        flags |= 0x02;
        if (certManager_.HasChosen(1))
            request.operation |= TCryptRequest::kSignatureCertFixed;
    }
    if ((request.operation & TCryptRequest::kEncrypt) != 0) {
        flags |= 0x04;
        if (certManager_.HasChosen(3))
            request.operation |= TCryptRequest::kReceiverCertFixed;
    }
    if ((request.operation & TCryptRequest::kSignatureCertFixed) != 0)
        flags |= 0x40;
    if ((request.operation & TCryptRequest::kReceiverCertFixed) != 0)
        flags |= 0x80;
    if (request.certificateInclusion == 1 || request.certificateInclusion == 3)
        flags |= 0x08;
    else if (request.certificateInclusion == 2 || request.certificateInclusion == 4)
        flags |= 0x18;
    switch (ShowSignEncDialog(flags, request)) {
    case 6:
        request.confirmed = 1;
        return 0;
    case 7: return 11;
    case 2: return 12;
    default: return kErrorNoDialog;
    }
}

bool TSigner::CheckCertRenewal(bool authentication, const TCertInfo& certificate) {
    if ((certDaysToExpireNotice_ == 0 && certDaysToExpireWarning_ == 0) ||
        certificate.issuerDn.find("Qel") == std::string::npos)
        return true;
    bool notice = false;
    bool warning = false;
    int32_t days = 0;
    int32_t renewalDays = 0;
    if (!IsRenewalRequired(certificate, days, renewalDays, notice, warning))
        return true;
    const bool gui = (cryptFlags_ & kCryptNoGui) == 0;
    const bool refuse = (cryptFlags_ & kCryptSignCertRenewalRefuse) != 0;
    if (authentication) {
        const std::u16string text = RenewalMessage(certificate, applicationProfile_, true, warning ? 2 : notice ? 1 : 0, certDaysToExpireWarning_);
        if (warning && gui && (cryptFlags_ & kCryptAuthCertRenewalWarning) != 0)
            TUtilUi::MsgError(text);
        else if (notice && gui && (cryptFlags_ & kCryptAuthCertRenewalNotice) != 0)
            TUtilUi::MsgWarning(text);
        return true;
    }
    const std::u16string text = RenewalMessage(certificate, applicationProfile_, true, warning ? (refuse ? 5 : 4) : notice ? 3 : 0,
                                               certDaysToExpireWarning_);
    const bool shown = gui && (cryptFlags_ & kCryptSignCertRenewalNotice) != 0;
    if (warning) {
        if (shown) {
            if (refuse)
                TUtilUi::MsgError(text);
            else
                TUtilUi::MsgWarning(text);
        }
        return !refuse;
    }
    if (notice && shown)
        TUtilUi::MsgInfo(text);
    return true;
}

uint32_t TSigner::SigningHashOid(const TCertInfo& signer, std::string& oid) const {
    if (hashAlgorithm_ == kNoHash) {
        oid = TCryptoapi::CheckHashOid(signer.hashAlgorithmOid, kSha1Default != 0);
    } else {
        const TSignerAlg* row = FindHashAlgorithm(hashAlgorithm_);
        oid = row != nullptr ? TCryptoapi::CheckHashOid(
                                   TCryptoapi::AlgIdToOid(row->algId, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID), false)
                             : std::string();
    }
    return oid.empty() ? kErrorHash : 0;
}

uint32_t TSigner::CryptData(TCryptRequest& request, const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    const uint32_t code = CryptDataCode(request, data, out);
    SetLastError(code);
    return code;
}

uint32_t TSigner::CryptDataCode(TCryptRequest& request, const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    if (data.empty())
        return kErrorEmpty;
    if (!richTextAvailable_)
        return kErrorShow;
    std::vector<uint8_t> work = data;
    bool renewalSearch = (request.operation & TCryptRequest::kBySerialNumber) == 0;
    if (request.confirmed == 0 && (request.cryptOptions & kCryptNoGui) == 0) {
        const uint32_t code = ConfirmCrypt(request);
        if (code != 0)
            return code;
        renewalSearch = false;
    }
    const bool signing = (request.operation & TCryptRequest::kSigning) != 0;
    TCertInfo signer;
    std::vector<TCertInfo> certificates;
    if (signing) {
        static const struct {
            uint32_t bit;
            uint32_t role;
        } kSigners[] = {{TCryptRequest::kSignSignature, 1},
                        {TCryptRequest::kSignAuthentication, 0},
                        {TCryptRequest::kSignIdpAuthentication, 5}};
        for (const auto& entry : kSigners) {
            if ((request.operation & entry.bit) != 0 && !GetRoleCert(entry.role, signer, renewalSearch, false))
                return RoleNotSetCode(entry.role);
        }
        const uint32_t inclusion = request.certificateInclusion;
        if (inclusion != 0)
            certificates.push_back(signer);
        if (inclusion == 3 || inclusion == 4) {
            std::vector<TCertInfo> chain;
            if (!cryptoApi_.ChainRecords(signer, chain, 1))
                return kErrorChain;
            certificates.insert(certificates.end(), chain.begin(), chain.end());
        }
        if (inclusion == 2 || inclusion == 4) {
            TCertInfo keyExchange;
            if (!GetRoleCert(2, keyExchange, renewalSearch, false))
                return RoleNotSetCode(2);
            certificates.push_back(keyExchange);
        }
    }
    TCertInfo receiver;
    const bool encrypting = (request.operation & TCryptRequest::kEncrypt) != 0;
    if (encrypting && !GetRoleCert(3, receiver, renewalSearch, false))
        return RoleNotSetCode(3);
    const bool der = (request.cryptOptions & kCryptDstDer) != 0;
    if (signing) {
        const bool authentication = (request.operation & TCryptRequest::kAuthentication) != 0;
        if ((authentication || request.confirmed == 0) && !CheckCertRenewal(authentication, signer))
            return kErrorRenewalRefused;
        std::string hashOid;
        if (const uint32_t code = SigningHashOid(signer, hashOid); code != 0)
            return code;
        PrepareProfileCard(!signer.readerName.empty() ? signer.readerName : signer.cardName);
        uint32_t options = 0;
        if ((request.cryptOptions & kCryptDetached) != 0)
            options |= 0x01;
        if ((request.cryptOptions & kCryptSigningTime) != 0)
            options |= 0x02;
        if ((request.cryptOptions & kCryptSigningCertificate) != 0)
            options |= 0x04;
        if ((request.signOptions & kSignWithCertValues) != 0)
            options |= 0x10;
        const TSignPolicy* policy = nullptr;
        if ((request.signOptions & kSignWithPolicy) != 0) {
            options |= 0x08;
            policy = &signPolicy_;
        }
        std::vector<uint8_t> signedMessage;
        if (const int code = cryptoApi_.SignBuffer(signer, certificates, hashOid, options, work, signedMessage, policy);
            code != 0)
            return static_cast<uint32_t>(code);
        if ((request.signOptions & kSignWithTimeStamp) != 0) {
            std::vector<uint8_t> stamped;
            if (const uint32_t code = TimeStampSigner(0, signedMessage, stamped); code != 0)
                return code;
            signedMessage = std::move(stamped);
        }
        if (!der) {
            std::string base64;
            if (!TBase64().Encode(signedMessage, base64, kBase64CrLf))
                return kErrorEncode;
            signedMessage.assign(base64.begin(), base64.end());
        }
        if (encrypting)
            work = std::move(signedMessage);
        else
            out = std::move(signedMessage);
    }
    if (encrypting) {
        const TSignerAlg* row = nullptr;
        for (const TSignerAlg& candidate : algorithms_) {
            if (candidate.engineId == static_cast<int32_t>(contentEncryptionAlgorithm_)) {
                row = &candidate;
                break;
            }
        }
        const std::string cipherOid =
            row != nullptr ? TCryptoapi::AlgIdToOid(row->algId, qelwin::CRYPT_ENCRYPT_ALG_OID_GROUP_ID) : std::string();
        if (cipherOid.empty())
            return kErrorCipher;
        std::vector<uint8_t> envelope;
        if (const int code = cryptoApi_.EncryptForRecipient(cipherOid, receiver, work, envelope); code != 0)
            return static_cast<uint32_t>(code);
        if (!der) {
            std::string base64;
            if (!TBase64().Encode(envelope, base64, kBase64CrLf))
                return kErrorEncode;
            envelope.assign(base64.begin(), base64.end());
        }
        out = std::move(envelope);
    }
    return 0;
}

uint32_t TSigner::CryptMessage(uint32_t operation, uint32_t inclusion, bool detached, const std::u16string& issuerDn,
                               const std::u16string& message, std::u16string& out) {
    uint32_t code = kErrorEmpty;
    if (!message.empty()) {
        TCryptRequest request;
        request.operation = operation;
        request.certificateInclusion = inclusion;
        request.cryptOptions = kCryptSigningTime | (detached ? kCryptDetached : 0) |
                               (cryptFlags_ & (kCryptNoGui | kCryptSigningCertificate | kCryptGuiViewFormated));
        request.issuerDN = issuerDn;
        TCryptItem item;
        item.data = TextToBytes(message);
        if (IsRichText(FromTextCodePage(messagePreviewRtf_)))
            item.preview = messagePreviewRtf_;
        request.items.push_back(item);
        std::vector<uint8_t> result;
        code = CryptData(request, request.items.front().data, result);
        SetMessagePreviewRTF(std::u16string());
        if (code == 0 && result.empty())
            code = kErrorInternal;
        if (code == 0)
            out = TUtil::MultiByteToWide(std::string(result.begin(), result.end()), 0);
    }
    SetLastError(code);
    return code;
}
