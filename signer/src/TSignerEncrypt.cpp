// The engine's enveloped messages: encryption of texts for the receiver
// key-exchange certificate, optionally after signing; decryption of texts
// and files, optionally followed by verification; the cipher settings.
#include <cstdio>

#include "SignerErrors.h"
#include "signer/TLog.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/TUtilFile.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

// The addCertificates value at which SignAndEncrypt also asks for kSenderKeyExchange. The same
// number is still passed on as the inclusion.
constexpr uint32_t kAddSignAndEnc = 2;
// An id counts as a cipher when its bits 12 to 15 equal those of this value. For example, 0x6610 &
// 0xF000 is 0x6000 and passes, while 0x8004 gives 0x8000 and does not.
constexpr int32_t kCipherRows = 0x6000;

// Clears der first, so a failed call cannot leave the bytes of an earlier one, and treats an empty
// result as a failure. The length is passed along, so the text needs no closing zero.
bool Decode(const std::vector<uint8_t>& text, std::vector<uint8_t>& der) {
    der.clear();
    return TBase64().Decode(reinterpret_cast<const char*>(text.data()), text.size(), der) && !der.empty();
}

} // namespace

// Encryption alone has no signer, so the inclusion is 0 and the issuer filter is empty.
// CryptMessage does the work and fills out.
bool TSigner::EncryptMessage(const std::u16string& message, std::u16string& out) {
    Trace("EncryptMessage", __LINE__);
    TLog::Write(kTrace, "msg      : %.32s", Narrow(message).c_str());
    return CryptMessage(TCryptRequest::kEncrypt, 0, false, std::u16string(), message, out) == 0;
}

// Signing and encryption travel as two bits of one operation, so CryptMessage handles both in a
// single call.
bool TSigner::SignAndEncrypt(const std::u16string& message, int32_t addCertificates, const std::u16string& issuerDn,
                             std::u16string& out) {
    Trace("SignAndEncrypt", __LINE__);
    TLog::Write(kTrace, "msg      : %.32s", Narrow(message).c_str());
    TLog::Write(kTrace, "add_cert : %ld", static_cast<long>(addCertificates));
    TLog::WriteStr(kTrace, "issuer_dn: " + Narrow(issuerDn));
    uint32_t operation = TCryptRequest::kSignSignature | TCryptRequest::kEncrypt;
    // With addCertificates 1 the operation is just kSignSignature and kEncrypt; with 2 it gains
    // kSenderKeyExchange as well.
    if (addCertificates == static_cast<int32_t>(kAddSignAndEnc))
        operation |= TCryptRequest::kSenderKeyExchange;
    return CryptMessage(operation, static_cast<uint32_t>(addCertificates), false, issuerDn, message, out) == 0;
}

// Tries the given certificates first and falls back to the personal store on any failure, not just
// on a missing key. Shared by the text and the file decryption.
uint32_t TSigner::DecryptBytes(const std::vector<TCertInfo>& providerCertificates, const std::vector<uint8_t>& message,
                               std::vector<uint8_t>& content) {
    PrepareProfileCard(std::string());
    const int first = cryptoApi_.DecryptWithCertificates(providerCertificates, message, content);
    if (first == 0)
        return 0;
    // From here the second attempt alone decides the result: the code in first is dropped, and the
    // caller sees the personal store's code.
    return static_cast<uint32_t>(cryptoApi_.DecryptWithPersonalStore(message, content));
}

// Decodes the Base64 envelope, decrypts it and keeps the plain content in three forms: Base64, raw
// bytes and the returned text. Signatures inside the content are not looked at here.
bool TSigner::DecryptMessage(const std::u16string& message, std::u16string& out) {
    Trace("DecryptMessage", __LINE__);
    const std::string narrow = Narrow(message);
    TLog::Write(kTrace, "msg      : %.32s", narrow.c_str());
    if (message.empty())
        return Outcome(kErrorEmpty);
    std::vector<uint8_t> der;
    if (!TBase64().Decode(narrow, der) || der.empty())
        return Outcome(kErrorDecode);
    std::vector<uint8_t> content;
    // The certificate list is an argument, so it is fetched before DecryptBytes prepares the card.
    // DecryptAndVerify and DecryptVerifyFile keep the same order.
    if (const uint32_t code = DecryptBytes(cryptoApi_.GetProviderCertificates(), der, content); code != 0)
        return Outcome(code);
    std::string base64;
    if (!TBase64().Encode(content, base64, kBase64CrLf))
        return Outcome(kErrorEncode);
    // The last-message fields and out change only after every step has succeeded, so a failed call
    // leaves the previous message in place.
    lastMessageBase64_ = base64;
    lastMessage_.assign(content.begin(), content.end());
    out = BytesToText(content);
    return Outcome(0);
}

// Peels two Base64 layers: the outer text yields the envelope, and the decrypted bytes are again
// Base64 text, which yields the signed message for VerifyBytes. A failure at any layer returns
// before out is touched.
bool TSigner::DecryptAndVerify(const std::u16string& message, std::u16string& out) {
    Trace("DecryptAndVerify", __LINE__);
    const std::string narrow = Narrow(message);
    TLog::Write(kTrace, "msg      : %.32s", narrow.c_str());
    if (message.empty())
        return Outcome(kErrorEmpty);
    const std::vector<TCertInfo> providerCertificates = cryptoApi_.GetProviderCertificates();
    PrepareProfileCard(std::string());
    std::vector<uint8_t> der;
    if (!TBase64().Decode(narrow, der) || der.empty())
        return Outcome(kErrorDecode);
    std::vector<uint8_t> inner;
    if (const uint32_t code = DecryptBytes(providerCertificates, der, inner); code != 0)
        return Outcome(code);
    std::vector<uint8_t> signedData;
    // The decrypted bytes must be Base64 text here; a binary signed message inside the envelope
    // ends in kErrorDecode.
    if (!Decode(inner, signedData))
        return Outcome(kErrorDecode);
    std::vector<uint8_t> content;
    if (const uint32_t code = VerifyBytes(signedData, nullptr, &content); code != 0)
        return Outcome(code);
    std::string base64;
    // A signed message may carry no content. Encoding is then skipped, base64 stays empty and the
    // call still succeeds.
    if (!content.empty() && !TBase64().Encode(content, base64, kBase64CrLf))
        return Outcome(kErrorEncode);
    lastMessageBase64_ = base64;
    lastMessage_.assign(content.begin(), content.end());
    out = BytesToText(content);
    return Outcome(0);
}

// Common core of both file methods below. It returns a bare code and leaves Outcome to the
// callers, which write the output only when the code is 0.
uint32_t TSigner::DecryptVerifyFile(const std::u16string& input, bool verify, std::vector<uint8_t>& content) {
    const std::vector<TCertInfo> providerCertificates = cryptoApi_.GetProviderCertificates();
    std::vector<uint8_t> bytes;
    if (!TUtilFile::ReadFile(input, bytes))
        return kErrorRead;
    // One flag rules both layers: with kCryptSrcDer the file and its decrypted content are taken
    // as binary, without it both must be Base64.
    const bool der = (cryptFlags_ & kCryptSrcDer) != 0;
    if (!der) {
        std::vector<uint8_t> decoded;
        if (!Decode(bytes, decoded))
            return kErrorDecode;
        bytes.swap(decoded);
    }
    std::vector<uint8_t> decrypted;
    if (const uint32_t code = DecryptBytes(providerCertificates, bytes, decrypted); code != 0)
        return code;
    if (!der) {
        std::vector<uint8_t> decoded;
        if (!Decode(decrypted, decoded))
            return kErrorDecode;
        decrypted.swap(decoded);
    }
    // Without verification the decrypted bytes are handed over by swap, so whatever content held
    // before is discarded with the local vector.
    if (!verify) {
        content.swap(decrypted);
        return 0;
    }
    const uint32_t code = VerifyBytes(decrypted, nullptr, &content);
    // Runs whatever VerifyBytes returned, so the signature results are rebuilt after a failed
    // verification too. Keep it ahead of the return.
    RebuildSignatureResults();
    return code;
}

// Both names are required, since the decrypted content has no other way out of this method.
bool TSigner::DecryptFileToFile(const std::u16string& input, const std::u16string& output) {
    Trace("DecryptFileToFile", __LINE__);
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(input));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(output));
    if (!CheckFileOperation())
        return false;
    if (input.empty() || output.empty())
        return Outcome(kErrorEmpty);
    // Tested before decryption, so an existing target is refused without any key being used,
    // unless kFileOverwrite is set.
    if ((fileFlags_ & kFileOverwrite) == 0 && TUtilFile::FileExists(output))
        return Outcome(kErrorExists);
    std::vector<uint8_t> content;
    if (const uint32_t code = DecryptVerifyFile(input, false, content); code != 0)
        return Outcome(code);
    return Outcome(TUtilFile::WriteContent(output, content) ? 0 : kErrorWrite);
}

// The output name may be empty: the file is then decrypted and verified but nothing is written,
// and the existence test is skipped.
bool TSigner::DecryptVerifyFileToFile(const std::u16string& input, const std::u16string& output) {
    Trace("DecryptVerifyFileToFile", __LINE__);
    TLog::WriteStr(kTrace, "fname_in     : " + Narrow(input));
    TLog::WriteStr(kTrace, "fname_out    : " + Narrow(output));
    if (!CheckFileOperation())
        return false;
    if (input.empty())
        return Outcome(kErrorEmpty);
    if (!output.empty() && (fileFlags_ & kFileOverwrite) == 0 && TUtilFile::FileExists(output))
        return Outcome(kErrorExists);
    std::vector<uint8_t> content;
    if (const uint32_t code = DecryptVerifyFile(input, true, content); code != 0)
        return Outcome(code);
    if (!output.empty() && !TUtilFile::WriteContent(output, content))
        return Outcome(kErrorWrite);
    return Outcome(0);
}

// Returns the row inside algorithms_, not a copy, or null when the id is missing or lies outside
// the cipher range. Callers must test for null.
const TSignerAlg* TSigner::FindCipherAlgorithm(int32_t engineId) const {
    for (const TSignerAlg& row : algorithms_) {
        if (row.engineId == engineId && (row.engineId & 0xF000) == kCipherRows)
            return &row;
    }
    return nullptr;
}

int32_t TSigner::GetCfgContentEncryptionAlgorithmNumber() {
    Trace("GetCfgContentEncryptionAlgorithmNumber", __LINE__,
          ". value " + std::to_string(static_cast<int32_t>(contentEncryptionAlgorithm_)));
    return static_cast<int32_t>(contentEncryptionAlgorithm_);
}

// The id must occur in algorithms_; an unknown one gives kErrorCipher and leaves the current
// setting as it was.
bool TSigner::SetCfgContentEncryptionAlgorithmNumber(int32_t id) {
    Trace("SetCfgContentEncryptionAlgorithmNumber", __LINE__);
    TLog::Write(kTrace, "encalg_id: %ld", static_cast<long>(id));
    for (const TSignerAlg& row : algorithms_) {
        if (row.engineId == id) {
            contentEncryptionAlgorithm_ = static_cast<uint32_t>(id);
            return Outcome(0);
        }
    }
    return Outcome(kErrorCipher);
}

// Looks the current id up in the table each time, so the name is never stored separately. An id
// without a row gives an empty string.
std::string TSigner::GetCfgContentEncryptionAlgorithmStr() {
    Trace("GetCfgContentEncryptionAlgorithmStr", __LINE__);
    for (const TSignerAlg& row : algorithms_) {
        if (row.engineId == static_cast<int32_t>(contentEncryptionAlgorithm_))
            return row.name;
    }
    return std::string();
}

bool TSigner::SetCfgContentEncryptionAlgorithmStr(const std::string& name) {
    Trace("SetCfgContentEncryptionAlgorithmStr", __LINE__);
    TLog::WriteStr(kTrace, "encalg_id: " + name);
    // Refused before the search, so a row without a name can never be selected.
    if (name.empty())
        return Outcome(kErrorCipher);
    // The comparison is exact, including upper and lower case, and the first row with the name
    // decides: if it is no cipher, later rows are not tried.
    for (const TSignerAlg& row : algorithms_) {
        if (row.name != name)
            continue;
        // A hash row is no content-encryption algorithm.
        if (FindCipherAlgorithm(row.engineId) == nullptr)
            return Outcome(kErrorCipher);
        contentEncryptionAlgorithm_ = static_cast<uint32_t>(row.engineId);
        return Outcome(0);
    }
    return Outcome(kErrorCipher);
}

// The key length lives in cryptoApi_, not in the engine, so it is read from there on every call.
uint32_t TSigner::GetCfgRc2KeyBitLen() {
    const uint32_t bits = cryptoApi_.GetRc2KeyBits();
    Trace("GetCfgRc2KeyBitLen", __LINE__, ". value " + std::to_string(bits));
    return bits;
}

// Has no result to return, so it sets the last error to 0 directly instead of going through
// Outcome.
void TSigner::SetCfgRc2KeyBitLen(uint32_t bits) {
    Trace("SetCfgRc2KeyBitLen", __LINE__);
    TLog::Write(kTrace, "rc2_bitlen: %d", static_cast<int>(bits));
    cryptoApi_.SetRc2KeyBits(bits);
    SetLastError(0);
}
