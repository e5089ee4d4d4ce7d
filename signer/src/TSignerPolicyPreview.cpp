// The engine's signature policy and its values, the message preview of the
// confirmation dialog, the last decrypted message and the description of a
// certificate's successor.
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

constexpr uint32_t kErrorPolicy = 3200;
// FILETIME counts in 100-nanosecond units, so a day is 24 * 3600 * 10,000,000 of them. The
// division in the day counts drops the fraction towards zero: 36 hours ahead gives 1, 12 hours
// past gives 0.
constexpr int64_t kUnitsPerDay = 864000000000LL;
// Day count reported for a successor that is still in process, whose notAfter is not consulted.
constexpr int64_t kRequestDays = 730;
constexpr size_t kRichTextProbe = 256;

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined. A
// high part of 1 and a low part of 5 give 4294967301.
uint64_t ToUint64(const qelwin::FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::string PolicyTime(const qelwin::FILETIME& time, int32_t form) { return TUtil::FileTimeText(ToUint64(time), form); }

// The day counts subtract this from times passed through the same conversion. Both sides have to
// stay local; a UTC value on one side would shift the result by the zone offset.
int64_t LocalNow() { return qelwin::FileTimeToLocalFileTime(static_cast<uint64_t>(qelwin::FileTimeNowUtc())); }

} // namespace

bool TSigner::SetSignPolicyFile(const std::u16string& file) {
    Trace("SetSignPolicyFile", __LINE__);
    TLog::WriteStr(kTrace, "fname: " + TUtil::WideToMultiByte(file, 0));
    if (!CheckFileOperation())
        return false;
    if (file.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> der;
    // The flag says the file holds raw DER bytes. Without it the file is read as text and
    // Base64-decoded, and both ways end with the same bytes in der.
    if ((cryptFlags_ & kCryptSrcDer) != 0) {
        if (!TUtilFile::ReadFile(file, der))
            return Outcome(kErrorRead);
    } else {
        std::string text;
        if (!TUtilFile::ReadFileToString(file, text))
            return Outcome(kErrorRead);
        if (!TBase64().Decode(text, der))
            return Outcome(kErrorDecode);
    }
    // Read over a copy: a file that fails to parse leaves the loaded policy
    // whole instead of half overwritten.
    TSignPolicy policy = signPolicy_;
    if (!ParseSignPolicy(der, policy))
        return Outcome(kErrorPolicy);
    // Reached only after a complete parse. GetSignPolicyValue reads this member, so the new values
    // become visible here.
    signPolicy_ = policy;
    return Outcome(0);
}

// Each date takes six consecutive kinds, and subtracting the first of them gives the text form 0
// to 5: kind 9 is signingNotBefore in form 2. An unknown kind returns kErrorEmpty and leaves out
// as it was.
uint32_t TSigner::FormatSignPolicyValue(const TSignPolicy& policy, int32_t kind, std::string& out) {
    if (kind == 0)
        out = policy.policyOid;
    else if (kind >= 1 && kind <= 6)
        out = PolicyTime(policy.dateOfIssue, kind - 1);
    else if (kind >= 7 && kind <= 12)
        out = PolicyTime(policy.signingNotBefore, kind - 7);
    else if (kind >= 13 && kind <= 18)
        out = PolicyTime(policy.signingNotAfter, kind - 13);
    else if (kind == 19)
        out = policy.policyIssuerDN;
    else if (kind == 20)
        out = policy.fieldOfApplication;
    else if (kind == 21)
        out = policy.policyUri;
    else if (kind == 22)
        out = TCryptoapi::AlgIdToName(
            TCryptoapi::OidToAlgId(TCryptoapi::CheckHashOid(policy.policyHashAlgorithmOid, true)),
            qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
    else if (kind == 23)
        out = policy.policyHashAlgorithmOid;
    else
        return kErrorEmpty;
    return 0;
}

bool TSigner::GetSignPolicyValue(int32_t kind, std::u16string& out) {
    Trace("GetSignPolicyValue", __LINE__);
    TLog::Write(kTrace, "val_type      : %d", kind);
    std::string value;
    // Formatting goes to a local string, so the caller's text changes only when the code is 0.
    const uint32_t code = FormatSignPolicyValue(signPolicy_, kind, value);
    if (code == 0)
        out = TUtil::MultiByteToWide(value, 0);
    return Outcome(code);
}

void TSigner::GetMessagePreviewRTF(std::u16string& out) {
    Trace("GetMessagePreviewRTF", __LINE__);
    out = FromTextCodePage(messagePreviewRtf_);
}

void TSigner::SetMessagePreviewRTF(const std::u16string& text) {
    Trace("SetMessagePreviewRTF", __LINE__);
    // Text that is not rich text clears the stored preview instead of keeping the previous one, so
    // an empty string removes it too.
    messagePreviewRtf_ =
        IsRichText(text) ? InTextCodePage(text) : std::string();
}

bool TSigner::IsRichText(const std::u16string& text) {
    if (text.empty())
        return false;
    // The first characters only, as a sniffer of the content type would.
    const std::u16string head = text.substr(0, kRichTextProbe);
    const std::string narrow = InTextCodePage(head);
    // compare clamps the length to what is there, so text shorter than five characters simply
    // comes out unequal. The match is case-sensitive and allows no leading blanks.
    return narrow.compare(0, 5, "{\\rtf") == 0;
}

void TSigner::GetLastMessage(std::u16string& out) {
    Trace("GetLastMessage", __LINE__);
    out = BytesToText(std::vector<uint8_t>(lastMessage_.begin(), lastMessage_.end()));
}

void TSigner::GetLastMessageBase64(std::u16string& out) {
    Trace("GetLastMessageBase64", __LINE__);
    out = TUtil::MultiByteToWide(lastMessageBase64_, 0);
}

void TSigner::ResetLastMessage() {
    Trace("ResetLastMessage", __LINE__);
    // Both forms are dropped together, so the Base64 getter cannot return a message the text
    // getter no longer has.
    lastMessage_.clear();
    lastMessageBase64_.clear();
}

// Whole days from now to the container time, negative once it lies a day or more back.
// IsRenewalRequired reads the result as days to the start of a pending renewal.
int64_t TSigner::DaysToCertExpiry(const TNextCertState& successor) {
    return (qelwin::FileTimeToLocalFileTime(successor.containerTime) - LocalNow()) / kUnitsPerDay;
}

int64_t TSigner::DaysToRequestExpiry(const TNextCertState& successor) {
    const int64_t now = LocalNow();
    // For a request in process the end is built from now itself, so the result is exactly 730
    // whatever the time of day.
    const int64_t end = successor.inProcess != 0 ? now + kRequestDays * kUnitsPerDay
                                                 : qelwin::FileTimeToLocalFileTime(successor.notAfter);
    return (end - now) / kUnitsPerDay;
}

// The first state that applies wins: card, then request in process, then issued certificate. With
// none set the text is empty. IsRenewalRequired writes it to the log for the successor it picked.
std::string TSigner::RenewalStatusText(const TNextCertState& successor) {
    if (successor.fromCard != 0)
        return "KeyContainer:" + successor.containerName + ", expire " + std::to_string(DaysToCertExpiry(successor));
    if (successor.inProcess != 0)
        return "Request: expire " + std::to_string(DaysToRequestExpiry(successor)) + ", userid " + successor.userId;
    if (successor.certIssued != 0)
        return std::string("Cert: ") + (successor.issuedAndValid != 0 ? "valid" : "notvalid") + ", expire " +
               std::to_string(DaysToRequestExpiry(successor)) + ", userid " + successor.userId;
    return std::string();
}
