// Time stamps of texts, files and signatures from the time-stamp authority,
// and the authority's settings.
#include "SignerErrors.h"
#include "common/LoggedUrl.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/SecureWipe.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"
#include "signer/certificates/TSelectCertDlg.h"
#include "signer/services/TTimeStampService.h"

#include <unistd.h>

namespace {

constexpr uint32_t kError = 1;
constexpr uint32_t kErrorNoTsaCertificate = 3015;
constexpr uint32_t kAddToSignature = 1;
constexpr uint32_t kTsaRole = 4;
// The request's policy field holds 127 characters and its end.
constexpr size_t kMaxPolicy = 127;

} // namespace

std::string TSigner::DataHashOid() const {
    const TSignerAlg* row = FindHashAlgorithm(hashAlgorithm_ == kNoHash ? 0x8004 : hashAlgorithm_);
    if (row == nullptr)
        return std::string();
    return TCryptoapi::CheckHashOid(TCryptoapi::AlgIdToOid(row->algId, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID), false);
}

uint32_t TSigner::TimeStampData(const std::string& hashOid, const std::vector<uint8_t>& data,
                                std::vector<uint8_t>& token) {
    std::string argument;
    uint32_t code = 0;
    std::vector<uint8_t> digest;
    TCertInfo tsaCertificate;
    if (!cryptoApi_.HashData(data, TCryptoapi::OidToAlgId(hashOid), digest) || digest.empty()) {
        code = kErrorNoHash;
    } else if (tsaPolicy_.size() > kMaxPolicy) {
        // Refused before anything is sent: the request cannot carry it.
        code = kErrorParameter;
    } else if (!GetRoleCert(kTsaRole, tsaCertificate, true, false)) {
        code = kErrorNoTsaCertificate;
    } else {
        TTimeStampServer server = TimeStampServer();
        qelwin::PCCERT_CONTEXT context = cryptoApi_.GetCertContext(tsaCertificate);
        server.clientCertificate = context != nullptr ? qelwin::PlatformCertificate(context) : nullptr;
        std::vector<uint8_t> obtained;
        code = TTimeStampService::Obtain(digest, hashOid, server, obtained, argument);
        qelwin::SecureWipe(server.proxyPassword);
        if (context != nullptr)
            qelwin::CertFreeCertificateContext(context);
        if (code == 0)
            token = obtained;
    }
    SetLastError(code, argument);
    return code;
}

TTimeStampServer TSigner::TimeStampServer() const {
    TTimeStampServer server;
    server.url = tsaUrl_;
    server.policy = tsaPolicy_;
    server.accessType = proxyType_ < 4 ? proxyType_ : 0;
    // The proxy is used with access type 3 only.
    server.proxy = proxyServer_;
    server.proxyUserName = proxyUser_;
    server.proxyPassword = proxyPassword_;
    return server;
}

uint32_t TSigner::AddTimeStamp(uint32_t index, bool byIndex, const std::vector<uint8_t>& signature,
                               const std::vector<uint8_t>& pkcs7, std::vector<uint8_t>& out) {
    if (pkcs7.empty())
        return kErrorEmpty;
    TPkcs7 message;
    int code = message.Open(pkcs7, cryptoApi_.GetProviderHandle(), false, nullptr);
    if (code == 0 && !byIndex)
        code = message.FindSignerBySignature(signature, index);
    std::string hashOid;
    std::vector<uint8_t> value;
    if (code == 0)
        code = message.GetSignerHashAlgorithmOid(index, hashOid);
    if (code == 0)
        code = byIndex ? message.GetSignatureValue(index, value) : 0;
    if (code != 0)
        return static_cast<uint32_t>(code);
    std::vector<uint8_t> token;
    const uint32_t stamped = TimeStampData(hashOid, byIndex ? value : signature, token);
    if (stamped != 0)
        return stamped;
    message.Close();
    return static_cast<uint32_t>(cryptoApi_.AddTimeStampToken(index, token, pkcs7, out));
}

uint32_t TSigner::TimeStampSigner(uint32_t index, const std::vector<uint8_t>& pkcs7, std::vector<uint8_t>& out) {
    return AddTimeStamp(index, true, {}, pkcs7, out);
}

uint32_t TSigner::TimeStampSignature(const std::vector<uint8_t>& signature, const std::vector<uint8_t>& pkcs7,
                                     std::vector<uint8_t>& out) {
    return AddTimeStamp(0, false, signature, pkcs7, out);
}

uint32_t TSigner::TimeStampFileData(const std::vector<std::u16string>& files,
                                    std::vector<std::vector<uint8_t>>& outputs) {
    uint32_t code = 0;
    std::vector<std::vector<uint8_t>> contents;
    if (!CheckFileOperation()) {
        code = kErrorFileNotPermitted;
    } else if (files.empty()) {
        code = kErrorEmpty;
    }
    for (size_t i = 0; code == 0 && i < files.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (!TUtilFile::ReadFile(files[i], bytes)) {
            TLog::Write(kError, "TimeStampFile(): reading file failed %s, %s",
                        InTextCodePage(files[i]).c_str(),
                        TUtil::GetLastErrorText().c_str());
            code = kErrorRead;
        }
        contents.push_back(std::move(bytes));
    }
    std::vector<std::vector<uint8_t>> made;
    for (size_t i = 0; code == 0 && i < files.size(); ++i) {
        std::vector<uint8_t> output;
        if (timeStampFlags_ == kAddToSignature) {
            code = TimeStampSigner(0, contents[i], output);
        } else {
            const std::string oid = DataHashOid();
            code = oid.empty() ? kErrorHash : TimeStampData(oid, contents[i], output);
        }
        if (code != 0)
            TLog::Write(kError, "TimeStampFile(): timestamp failed %s", Narrow(files[i]).c_str());
        else
            made.push_back(std::move(output));
    }
    if (code == 0)
        outputs.insert(outputs.end(), made.begin(), made.end());
    SetLastError(code);
    return code;
}

bool TSigner::TimeStampString(const std::u16string& message, std::u16string& out) {
    Trace("TimeStampString()     ", __LINE__);
    TLog::Write(kTrace, "msg                   : %.32s", Narrow(message).c_str());
    if (message.empty())
        return Outcome(kErrorEmpty);
    const std::string oid = DataHashOid();
    if (oid.empty())
        return Outcome(kErrorHash);
    std::vector<uint8_t> token;
    const uint32_t code = TimeStampData(oid, TextToBytes(message), token);
    if (code != 0)
        return code == 0;
    std::string text;
    if (!TBase64().Encode(token, text))
        return Outcome(kErrorEncode);
    out = TUtil::MultiByteToWide(text, 0);
    return Outcome(0);
}

bool TSigner::TimeStampFile(const std::u16string& file, std::u16string& out) {
    Trace("TimeStampFile()       ", __LINE__);
    TLog::Write(kTrace, "fname_in              : %s", Narrow(file).c_str());
    if (file.empty())
        return Outcome(kErrorEmpty);
    std::vector<std::vector<uint8_t>> outputs;
    const uint32_t code = TimeStampFileData({file}, outputs);
    if (code != 0)
        return false;
    std::string text;
    if (outputs.empty() || !TBase64().Encode(outputs[0], text))
        return Outcome(kErrorEncode);
    out = TUtil::MultiByteToWide(text, 0);
    return Outcome(0);
}

bool TSigner::TimeStampFileToFile(const std::u16string& sources, const std::u16string& tokenFiles) {
    Trace("TimeStampFileToFile() ", __LINE__);
    TLog::Write(kTrace, "fname_in              : %s", Narrow(sources).c_str());
    TLog::Write(kTrace, "fname_out             : %s", Narrow(tokenFiles).c_str());
    if (!CheckFileOperation())
        return false;
    const std::vector<std::u16string> inputs = TUtil::SplitNames(sources);
    const std::vector<std::u16string> targets = TUtil::SplitNames(tokenFiles);
    if ((fileFlags_ & kFileOverwrite) == 0)
        for (const std::u16string& target : targets)
            if (TUtilFile::FileExists(target))
                return Outcome(kErrorExists);
    std::vector<std::vector<uint8_t>> outputs;
    if (TimeStampFileData(inputs, outputs) != 0)
        return false;
    if (outputs.size() != targets.size())
        return Outcome(kErrorInternal);
    // A run that cannot write all its tokens changes none of the files.
    if (!TUtilFile::WriteContents(targets, outputs)) {
        TLog::Write(kError, "TimeStampFileToFile(): writing file failed %s, %s", Narrow(tokenFiles).c_str(),
                    TUtil::GetLastErrorText().c_str());
        return Outcome(kErrorWrite);
    }
    return Outcome(0);
}

bool TSigner::SetTimeStampServer(const std::string& url, const std::string& policy) {
    TLog::Write(kTrace, "SetTimeStampServer: TSigner:%i", __LINE__);
    TLog::Write(kTrace, "tsa_url:     %s", qelstd::LoggedUrl(url).c_str());
    TLog::Write(kTrace, "tsa_policy:  %s", policy.c_str());
    tsaUrl_ = url;
    tsaPolicy_ = policy;
    return true;
}

bool TSigner::SetTsaCertAuthentication(const std::string& issuerDn) {
    return SetRole("SetTsaCertAuthentication", __LINE__, kTsaRole, issuerDn, nullptr);
}

bool TSigner::SetTsaAuthenticationCertPEM(const std::string& pem) {
    Trace("SetTsaAuthenticationCertPEM", __LINE__);
    TLog::Write(kTrace, "cert_pem                     : %.32s", pem.c_str());
    return Outcome(SetRoleCertPem(kTsaRole, pem));
}

bool TSigner::ShowTsaCertAuthentication() {
    Trace("ShowTsaCertAuthentication", __LINE__);
    TCertInfo record;
    if (!GetRoleCert(kTsaRole, record, false, false))
        return Outcome(kErrorNoTsaCertificate);
    TSelectCertDlg dialog(cryptoApi_);
    return Outcome(dialog.ViewCertificate(qelwin::GetActiveWindow(), record) ? 0 : kErrorShow);
}

uint32_t TSigner::GetTimeStampFlags() {
    TLog::Write(kTrace, "GetTimeStampFlags(): TSigner:%i. value %d", __LINE__, static_cast<int>(timeStampFlags_));
    return timeStampFlags_;
}

bool TSigner::SetTimeStampFlags(uint32_t flags) {
    TLog::Write(kTrace, "SetTimeStampFlags(): TSigner:%i. value %d", __LINE__, static_cast<int>(flags));
    timeStampFlags_ = flags;
    return true;
}
