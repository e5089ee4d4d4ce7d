// The engine's verification of messages and files, the verify flags and
// time, and the list of per-signature results.
#include <cstdio>
#include <ctime>

#include "SignerErrors.h"
#include "platform/FileTime.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr uint32_t kErrorNoSigner = 1023;
constexpr double kUnitsPerDay = 864000000000.0;
constexpr double kOleEpochDays = 109205.0;

std::string ErrorText(uint32_t code) {
    std::string text;
    TResource::GetInstance()->FormatErrorText(text, static_cast<int>(code));
    return text;
}

} // namespace

uint32_t TSigner::VerifyBytes(const std::vector<uint8_t>& message, const std::vector<uint8_t>* detachedContent,
                              std::vector<uint8_t>* content) {
    const std::vector<TCertInfo> providerCertificates = cryptoApi_.GetProviderCertificates();
    qelwin::FILETIME time{static_cast<uint32_t>(verifyTime_), static_cast<uint32_t>(verifyTime_ >> 32)};
    const qelwin::FILETIME* at = verifyTime_ != 0 ? &time : nullptr;
    if (detachedContent != nullptr)
        return static_cast<uint32_t>(
            cryptoApi_.VerifyDetached(providerCertificates, message, *detachedContent, verifyFlags_, nullptr, at));
    return static_cast<uint32_t>(cryptoApi_.VerifyAttached(providerCertificates, message, verifyFlags_, content,
                                                           nullptr, at));
}

bool TSigner::VerifyMessage(const std::u16string& message, std::u16string& content) {
    Trace("VerifyMessage", __LINE__);
    const std::string narrow = Narrow(message);
    TLog::Write(kTrace, "msg      : %.32s", narrow.c_str());
    if (message.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> der;
    if (!TBase64().Decode(narrow, der) || der.empty())
        return Outcome(kErrorDecode);
    std::vector<uint8_t> bytes;
    const uint32_t code = VerifyBytes(der, nullptr, &bytes);
    if (code != 0)
        return Outcome(code);
    // An empty content verifies as an empty text.
    std::string base64;
    if (!bytes.empty() && !TBase64().Encode(bytes, base64, kBase64CrLf))
        return Outcome(kErrorEncode);
    lastMessageBase64_ = base64;
    lastMessage_.assign(bytes.begin(), bytes.end());
    content = BytesToText(bytes);
    return Outcome(0);
}

bool TSigner::VerifyFileToFile(const std::u16string& input, const std::u16string& contentFile,
                               const std::u16string& output, bool detached) {
    Trace("VerifyFileToFile", __LINE__);
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(input));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(output));
    if (detached)
        TLog::WriteStr(kTrace, "fname_content: " + Narrow(contentFile));
    TLog::Write(kTrace, "detached     : %d", detached ? 1 : 0);
    if (!CheckFileOperation())
        return false;
    if (input.empty())
        return Outcome(kErrorEmpty);
    if (!output.empty() && (fileFlags_ & kFileOverwrite) == 0 && TUtilFile::FileExists(output))
        return Outcome(kErrorExists);
    std::vector<uint8_t> detachedContent;
    if (detached) {
        if (contentFile.empty())
            return Outcome(kErrorEmpty);
        if (!TUtilFile::ReadFile(contentFile, detachedContent))
            return Outcome(kErrorRead);
    }
    std::vector<uint8_t> bytes;
    if (!TUtilFile::ReadFile(input, bytes))
        return Outcome(kErrorRead);
    if ((cryptFlags_ & kCryptSrcDer) == 0) {
        std::vector<uint8_t> der;
        if (!TBase64().Decode(reinterpret_cast<const char*>(bytes.data()), bytes.size(), der) || der.empty())
            return Outcome(kErrorDecode);
        bytes.swap(der);
    }
    std::vector<uint8_t> content;
    const uint32_t code = VerifyBytes(bytes, detached ? &detachedContent : nullptr, &content);
    RebuildSignatureResults();
    if (code != 0)
        return Outcome(code);
    if (!output.empty() && !TUtilFile::WriteContent(output, content))
        return Outcome(kErrorWrite);
    return Outcome(0);
}

void TSigner::RebuildSignatureResults() {
    signatureResults_.clear();
    for (uint32_t signerCode : cryptoApi_.GetSignerResults())
        signatureResults_.emplace_back(signerCode, ErrorText(signerCode));
}

uint32_t TSigner::GetVerifyFlags() {
    Trace("GetVerifyFlags", __LINE__, ". value " + std::to_string(verifyFlags_));
    return verifyFlags_;
}

void TSigner::SetVerifyFlags(uint32_t flags) {
    Trace("SetVerifyFlags", __LINE__, ". value " + std::to_string(flags));
    verifyFlags_ = flags;
}

bool TSigner::SetVerifyTime(double date) {
    Trace("SetVerifyTime", __LINE__);
    if (date == 0) {
        verifyTime_ = 0;
        return Outcome(0);
    }
    // The local wall-clock time of the date, then its UTC instant.
    const double local = (date + kOleEpochDays) * kUnitsPerDay;
    if (!(local > 0 && local < 9.0e18))
        return Outcome(kErrorEmpty);
    const int64_t localUnits = static_cast<int64_t>(local + 0.5);
    const time_t wallSeconds =
        static_cast<time_t>((localUnits - qelwin::kFileTimeOfUnixEpoch) / qelwin::kFileTimeUnitsPerSecond);
    tm parts{};
    if (gmtime_r(&wallSeconds, &parts) == nullptr)
        return Outcome(kErrorEmpty);
    parts.tm_isdst = -1;
    const time_t utc = mktime(&parts);
    const int64_t fraction = (localUnits - qelwin::kFileTimeOfUnixEpoch) % qelwin::kFileTimeUnitsPerSecond;
    verifyTime_ = static_cast<uint64_t>(static_cast<int64_t>(utc) * qelwin::kFileTimeUnitsPerSecond +
                                        qelwin::kFileTimeOfUnixEpoch + fraction);
    return Outcome(0);
}

double TSigner::GetVerifyTime() {
    Trace("GetVerifyTime", __LINE__);
    if (verifyTime_ == 0)
        return 0;
    return static_cast<double>(qelwin::FileTimeToLocalFileTime(verifyTime_)) / kUnitsPerDay - kOleEpochDays;
}

std::pair<uint32_t, std::string>* TSigner::SelectedResult() {
    if (signatureIndex_ < 0 || static_cast<size_t>(signatureIndex_) >= signatureResults_.size())
        return nullptr;
    return &signatureResults_[static_cast<size_t>(signatureIndex_)];
}

uint32_t TSigner::GetSignatureCount() {
    const uint32_t count = static_cast<uint32_t>(signatureResults_.size());
    Trace("GetSignatureCount", __LINE__, ". value " + std::to_string(count));
    return count;
}

void TSigner::SetSignatureCount(int32_t count) {
    Trace("SetSignatureCount", __LINE__, ". value " + std::to_string(count));
    if (signatureResults_.empty())
        return;
    signatureResults_.clear();
    if (count > 0)
        signatureResults_.assign(static_cast<size_t>(count), {0, std::string()});
}

int32_t TSigner::GetSignatureIndex() {
    Trace("GetSignatureIndex", __LINE__, ". value " + std::to_string(signatureIndex_));
    return signatureIndex_;
}

bool TSigner::SetSignatureIndex(int32_t index) {
    Trace("SetSignatureIndex", __LINE__, ". value " + std::to_string(index));
    if (index < 0 || static_cast<size_t>(index) >= signatureResults_.size())
        return Outcome(kErrorEmpty);
    signatureIndex_ = index;
    return Outcome(0);
}

uint32_t TSigner::GetLastErrorSignatureNumber() {
    const auto* selected = SelectedResult();
    const uint32_t number = selected != nullptr ? selected->first : kErrorNoSigner;
    Trace("GetLastErrorSignatureNumber", __LINE__, ". value " + std::to_string(number));
    return number;
}

std::string TSigner::GetLastErrorSignatureStr() {
    Trace("GetLastErrorSignatureStr", __LINE__);
    const auto* selected = SelectedResult();
    return selected != nullptr ? selected->second : ErrorText(kErrorNoSigner);
}

void TSigner::SetLastErrorSignatureNumber(uint32_t number) {
    Trace("SetLastErrorSignatureNumber", __LINE__);
    TLog::Write(kTrace, "err_num: %ld", static_cast<long>(static_cast<int32_t>(number)));
    if (signatureResults_.empty()) {
        signatureResults_.emplace_back(0, std::string());
        signatureIndex_ = 0;
    }
    if (auto* selected = SelectedResult())
        selected->first = number;
}

void TSigner::SetLastErrorSignatureStr(const std::string& text) {
    Trace("SetLastErrorSignatureStr", __LINE__);
    TLog::WriteStr(kTrace, "err_msg: " + text);
    if (signatureResults_.empty()) {
        signatureResults_.emplace_back(0, std::string());
        signatureIndex_ = 0;
    }
    if (auto* selected = SelectedResult())
        selected->second = text;
}
