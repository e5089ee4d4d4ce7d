/*
 * Decodes a PKCS #7 signed message with the CryptMsg functions, reads its content, signers,
 * attributes and certificates, and can remove a signer or add an unsigned attribute. Open comes
 * first: it fills message_, the handle the other methods query, mostly through the two-step helper
 * Param. Results are int codes with 0 for success, and values come back through reference
 * parameters. When the caller's provider lacks an algorithm, Open switches to a provider of its
 * own, which the object holds until the next acquisition or its destruction.
 */
#include "signer/cryptoapi/TPkcs7.h"
#include "platform/CryptoApiEncode.h"

#include <climits>
#include <cstring>

#include <openssl/asn1.h>

#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"

using namespace qelwin;

namespace {

// These values leave the class as plain int results. Several causes share one code: kSignerValue
// stands for a failed query as well as for a missing attribute or a time that does not decode.
constexpr int kOk = 0;
constexpr int kNoMemory = 2;
constexpr int kNoContent = 30;
constexpr int kAsn1 = 32;
constexpr int kDecoding = 503;
constexpr int kNoMessage = 504;
constexpr int kSignerValue = 505;
constexpr int kNotRemoved = 507;
constexpr int kNoSigner = 1023;
constexpr int kAlgorithm = 1024;
const char* const kSigningTime = "1.2.840.113549.1.9.5";
const char* const kTimeStampToken = "1.2.840.113549.1.9.16.2.14";

// Only kAlgorithm changes what happens next, since Open then tries again with another provider;
// the other codes just go to the caller. Errors not listed become kDecoding.
int CodeOfUpdateError(uint32_t error) {
    switch (error) {
    case 14:
    case 0x8007000E: return kNoMemory;
    case 0x80090008:
    case 0x80091002: return kAlgorithm;
    case 0x80093102:
    case 0x8009310B: return kAsn1;
    default: return kDecoding;
    }
}

// Each indefinite-length element inside another costs one level of recursion, so this bounds the
// stack use for deeply nested input.
constexpr int kMaxNesting = 64;

// The size of the one BER element at `data` (definite or indefinite
// lengths), 0 when it is malformed or runs past `size`.
size_t ElementSize(const uint8_t* data, size_t size, int depth) {
    // ASN1_get_object takes its size as a long, so a larger size must be refused before the cast.
    if (size == 0 || size > static_cast<size_t>(LONG_MAX) || depth > kMaxNesting)
        return 0;
    const unsigned char* p = data;
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int kind = ASN1_get_object(&p, &length, &tag, &tagClass, static_cast<long>(size));
    // Bit 0x80 reports a bad header or a length that runs past `size`, so the sums below stay
    // within the input.
    if ((kind & 0x80) != 0)
        return 0;
    size_t at = static_cast<size_t>(p - data);
    // A definite length gives the answer without looking inside: for 30 03 02 01 05 the header
    // takes 2 bytes and the content 3, which makes 5.
    if (kind != (V_ASN1_CONSTRUCTED | 1))
        return at + static_cast<size_t>(length);
    // Indefinite: elements up to the end-of-contents octets.
    while (at + 2 <= size) {
        // For 30 80 02 01 05 00 00 the scan starts at 2, steps over the 3-byte integer to 5, finds
        // the two zero octets there and returns 7. Input that ends before them gives 0.
        if (data[at] == 0 && data[at + 1] == 0)
            return at + 2;
        const size_t inner = ElementSize(data + at, size - at, depth + 1);
        if (inner == 0)
            return 0;
        at += inner;
    }
    return 0;
}

// The first attribute of that OID in a CRYPT_ATTRIBUTES, or null.
const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
    // The result points into the caller's decoded buffer, which must stay alive while the
    // attribute is used.
    for (DWORD i = 0; i < attributes.cAttr; ++i)
        if (std::strcmp(attributes.rgAttr[i].pszObjId, oid) == 0)
            return &attributes.rgAttr[i];
    return nullptr;
}

} // namespace

TPkcs7::~TPkcs7() {
    // The message goes first, because it may have been opened on ownProvider_.
    Close();
    ReleaseProvider();
}

void TPkcs7::Close() {
    if (message_ != nullptr)
        CryptMsgClose(message_);
    message_ = nullptr;
}

// Releases any earlier provider first, so a message opened on it must be closed before this call,
// as Open does. CRYPT_VERIFYCONTEXT asks for a context without stored private keys, which is why
// no container is named. The descriptor is set only on success and so matches the live handle.
bool TPkcs7::AcquireProvider(const TCryptProvider& provider) {
    ReleaseProvider();
    if (!CryptAcquireContextA(&ownProvider_, nullptr, provider.GetName().c_str(), provider.GetType(),
                              CRYPT_VERIFYCONTEXT)) {
        ownProvider_ = 0;
        return false;
    }
    ownProviderDescriptor_ = provider;
    return true;
}

void TPkcs7::ReleaseProvider() {
    ownProviderDescriptor_.Clear();
    if (ownProvider_ != 0)
        CryptReleaseContext(ownProvider_, 0);
    ownProvider_ = 0;
}

// Tells which provider Open fell back to. False means there was no fallback, and `provider` is
// then left as it was.
bool TPkcs7::GetOwnProvider(TCryptProvider& provider) const {
    if (ownProvider_ == 0 || ownProviderDescriptor_.GetName().empty())
        return false;
    provider = ownProviderDescriptor_;
    return true;
}

// Expects message_ to be closed, since it overwrites the handle. On a failure after the opening
// call the handle stays in message_, and the next Close frees it.
int TPkcs7::Attempt(const std::vector<uint8_t>& message, HCRYPTPROV provider, bool detached) {
    message_ = CryptMsgOpenToDecode(kSignerEncoding, detached ? CMSG_DETACHED_FLAG : 0, 0, provider, nullptr, nullptr);
    if (message_ == nullptr)
        return kNoMessage;
    // CryptMsgUpdate takes a 32-bit length, and the cast below would turn a size of 2^32 + 10 into
    // 10.
    if (message.size() > UINT32_MAX)
        return kDecoding;
    // One message and nothing after it: bytes past its end are no part of
    // what was signed, and a message that carries them is refused.
    if (!message.empty() && ElementSize(message.data(), message.size(), 0) != message.size())
        return kAsn1;
    // The whole message goes in one update, and the last argument marks it as the final one.
    if (CryptMsgUpdate(message_, message.data(), static_cast<DWORD>(message.size()), 1))
        return kOk;
    return CodeOfUpdateError(GetLastError());
}

// `content` matters only for a detached message, where null gives kNoContent once the message
// itself has been decoded. The result code tells whether opening worked; message_ alone does not.
int TPkcs7::Open(const std::vector<uint8_t>& message, HCRYPTPROV provider, bool detached,
                 const std::vector<uint8_t>* content) {
    Close();
    int code = Attempt(message, provider, detached);
    if (code == kAlgorithm) {
        // The second attempt needs a fresh handle, and the old one must be gone before
        // AcquireProvider releases a provider it might use. If no other provider is found,
        // kAlgorithm stays the result and the message stays closed.
        Close();
        TCryptProvider sha2;
        // The OID is SHA-256, so the fallback is a provider that FindProviderForAlg names for this
        // algorithm.
        if (TCryptoapi::FindProviderForAlg(TCryptoapi::OidToAlgId("2.16.840.1.101.3.4.2.1"), sha2) &&
            AcquireProvider(sha2)) {
            TLog::Write(4, "TPkcs7::Open(): using provider '%s'", sha2.GetName().c_str());
            code = Attempt(message, ownProvider_, detached);
        }
    }
    if (code != kOk || !detached)
        return code;
    if (content == nullptr)
        return kNoContent;
    // One update takes at most 4 GiB: a longer content is refused, never cut
    // to a prefix that the signature might cover.
    if (content->size() > UINT32_MAX)
        return kNoMessage;
    // data() of an empty vector may be null, so an empty content is passed as a valid pointer with
    // length 0.
    const uint8_t empty = 0;
    // For a detached message the first final update ended the signature message; this second one
    // supplies the signed content.
    return CryptMsgUpdate(message_, content->empty() ? &empty : content->data(), static_cast<DWORD>(content->size()), 1)
               ? kOk
               : kNoMessage;
}

// Asks for the size first and then for the data. The buffer consists of 64-bit words so that
// callers can read the result as a structure with correct alignment: 20 bytes give (20 + 7) / 8 +
// 1 = 4 words. The extra word keeps the buffer non-empty even for size 0. Pointers inside such a
// structure lead into this same buffer, so it has to outlive their use.
bool TPkcs7::Param(DWORD param, DWORD index, std::vector<uint64_t>& buffer, DWORD& size) const {
    size = 0;
    if (!CryptMsgGetParam(message_, param, index, nullptr, &size))
        return false;
    buffer.assign((size + 7) / 8 + 1, 0);
    return CryptMsgGetParam(message_, param, index, buffer.data(), &size) != 0;
}

// Gives the message in its current state, including what RemoveSigner or AddUnsignedAttribute
// changed. `bytes` keeps its old value on failure.
int TPkcs7::GetEncoded(std::vector<uint8_t>& bytes) const {
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!IsOpen() || !Param(CMSG_ENCODED_MESSAGE, 0, buffer, size))
        return kNoMessage;
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
    bytes.assign(data, data + size);
    return kOk;
}

int TPkcs7::GetContent(std::vector<uint8_t>& bytes) const {
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!IsOpen() || !Param(CMSG_CONTENT_PARAM, 0, buffer, size))
        return kNoMessage;
    if (size != 0) {
        const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
        bytes.assign(data, data + size);
    }
    return kOk;
}

int TPkcs7::IsDetached(bool& detached) const {
    DWORD size = 0;
    if (!IsOpen() || !CryptMsgGetParam(message_, CMSG_CONTENT_PARAM, 0, nullptr, &size))
        return kNoMessage;
    // The size query alone decides, so an embedded content of zero length also counts as detached.
    detached = size == 0;
    return kOk;
}

int TPkcs7::GetSignerCount(uint32_t& count) const {
    if (!IsOpen())
        return kNoMessage;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!CryptMsgGetParam(message_, CMSG_SIGNER_COUNT_PARAM, 0, &value, &size))
        return kSignerValue;
    count = value;
    return kOk;
}

int TPkcs7::GetSignatureValue(uint32_t index, std::vector<uint8_t>& bytes) const {
    uint32_t count = 0;
    const int code = GetSignerCount(count);
    if (code != kOk)
        return code;
    // Checked before the query so that a signer that does not exist gives kNoSigner, while a
    // failed read gives kSignerValue.
    if (index >= count)
        return kNoSigner;
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!Param(CMSG_ENCRYPTED_DIGEST, index, buffer, size))
        return kSignerValue;
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.data());
    bytes.assign(data, data + size);
    return kOk;
}

// Compares complete signature values and takes the first match. A signer that cannot be read ends
// the search with its error, and `index` is written only on a match.
int TPkcs7::FindSignerBySignature(const std::vector<uint8_t>& signature, uint32_t& index) const {
    uint32_t count = 0;
    int code = GetSignerCount(count);
    if (code != kOk)
        return code;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> value;
        if ((code = GetSignatureValue(i, value)) != kOk)
            return code;
        if (value == signature) {
            index = i;
            return kOk;
        }
    }
    return kNoSigner;
}

// The index is not compared with the signer count here, so one out of range shows up as a failed
// query, kSignerValue, and not as kNoSigner.
int TPkcs7::GetSignerHashAlgorithmOid(uint32_t index, std::string& oid) const {
    if (!IsOpen())
        return kNoMessage;
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!Param(CMSG_SIGNER_HASH_ALGORITHM_PARAM, index, buffer, size))
        return kSignerValue;
    const auto* algorithm = reinterpret_cast<const CRYPT_ALGORITHM_IDENTIFIER*>(buffer.data());
    if (algorithm->pszObjId == nullptr)
        return kSignerValue;
    oid = algorithm->pszObjId;
    return kOk;
}

int TPkcs7::GetSignerSignatureAlgorithmOid(uint32_t index, std::string& oid) const {
    if (!IsOpen())
        return kNoMessage;
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!Param(CMSG_SIGNER_INFO_PARAM, index, buffer, size))
        return kSignerValue;
    const auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    if (info->HashEncryptionAlgorithm.pszObjId == nullptr)
        return kSignerValue;
    oid = info->HashEncryptionAlgorithm.pszObjId;
    return kOk;
}

int TPkcs7::GetSigningTime(uint32_t index, uint64_t& fileTime) const {
    uint32_t count = 0;
    const int code = GetSignerCount(count);
    if (code != kOk)
        return code;
    if (index >= count)
        return kNoSigner;
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!Param(CMSG_SIGNER_AUTH_ATTR_PARAM, index, buffer, size))
        return kSignerValue;
    // The signing time is a signed attribute, so it is the signer's own statement, covered by the
    // signature. `attribute` points into `buffer`.
    const CRYPT_ATTRIBUTE* attribute =
        FindAttribute(*reinterpret_cast<const CRYPT_ATTRIBUTES*>(buffer.data()), kSigningTime);
    if (attribute == nullptr || attribute->cValue == 0)
        return kSignerValue;
    const std::vector<uint64_t> time =
        CryptDecodeObjectToBuffer(PKCS_UTC_TIME, attribute->rgValue[0].pbData, attribute->rgValue[0].cbData);
    if (time.empty())
        return kSignerValue;
    const auto* value = reinterpret_cast<const FILETIME*>(time.data());
    // Joins the two halves into one count of 100-nanosecond steps since 1601: high 1 and low 5
    // give 4294967296 + 5 = 4294967301.
    fileTime = (uint64_t{value->dwHighDateTime} << 32) | value->dwLowDateTime;
    return kOk;
}

int TPkcs7::GetUnsignedAttribute(uint32_t index, const std::string& oid, std::vector<uint8_t>& bytes) const {
    // Cleared first, so every failure leaves `bytes` empty.
    bytes.clear();
    uint32_t count = 0;
    const int code = GetSignerCount(count);
    if (code != kOk)
        return code;
    if (index >= count)
        return kNoSigner;
    std::vector<uint64_t> buffer;
    DWORD size = 0;
    if (!Param(CMSG_SIGNER_UNAUTH_ATTR_PARAM, index, buffer, size))
        return kSignerValue;
    const CRYPT_ATTRIBUTE* attribute =
        FindAttribute(*reinterpret_cast<const CRYPT_ATTRIBUTES*>(buffer.data()), oid.c_str());
    if (attribute == nullptr || attribute->cValue == 0 || attribute->rgValue[0].cbData == 0)
        return kSignerValue;
    // Takes the first value only, as its complete encoding with tag and length.
    bytes.assign(attribute->rgValue[0].pbData, attribute->rgValue[0].pbData + attribute->rgValue[0].cbData);
    return kOk;
}

int TPkcs7::GetTimeStampToken(uint32_t index, std::vector<uint8_t>& bytes) const {
    return GetUnsignedAttribute(index, kTimeStampToken, bytes);
}

// Covers the signers from `first` up to but not including `end`, cut to the signer count, and
// appends one record for each without clearing `records`. With 3 signers, 1 and 9 give the records
// of signers 1 and 2. A failure midway leaves the records added so far.
int TPkcs7::GetSignerRecords(TCryptoapi& api, std::vector<TCertInfo>& records, HCERTSTORE extraStore, uint32_t first,
                             uint32_t end) const {
    if (!IsOpen())
        return kNoMessage;
    // A store over the certificates carried in the message itself. If it cannot be opened, the
    // search goes on in the other stores.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG, kSignerEncoding, 0, 0, message_);
    uint32_t count = 0;
    int code = GetSignerCount(count);
    if (code == kOk && first >= count)
        code = kNoSigner;
    const uint32_t last = std::min(end, count);
    for (uint32_t i = first; code == kOk && i < last; ++i) {
        std::vector<uint64_t> buffer;
        DWORD size = 0;
        if (!Param(CMSG_SIGNER_CERT_INFO_PARAM, i, buffer, size)) {
            code = kSignerValue;
            break;
        }
        const auto* id = reinterpret_cast<const CERT_INFO*>(buffer.data());
        // The first hit wins, in the order message, MY, AddressBook, extra store. `id` identifies
        // the certificate by issuer and serial number.
        PCCERT_CONTEXT found = store ? CertGetSubjectCertificateFromStore(store, kSignerEncoding, id) : nullptr;
        for (const char16_t* name : {u"MY", u"AddressBook"})
            if (found == nullptr)
                found = TCryptoapi::FindInSystemStoreById(name, id);
        if (found == nullptr && extraStore != nullptr)
            found = CertGetSubjectCertificateFromStore(extraStore, kSignerEncoding, id);
        TCertInfo record;
        if (found == nullptr || !api.FillRecord(found, record)) {
            // Without a usable certificate the signer still gets a record, made from the issuer
            // and serial number in the message. Clear drops whatever FillRecord may have written
            // before it failed.
            record.Clear();
            char name[1024];
            CertNameToStrA(kSignerEncoding, &id->Issuer, CERT_X500_NAME_STR, name, sizeof name);
            record.issuerDn = name;
            const std::vector<uint8_t> serial(id->SerialNumber.pbData,
                                              id->SerialNumber.pbData + id->SerialNumber.cbData);
            record.serialHex = TUtil::ToUpper(TCryptoapi::SerialToHex(serial, ""));
        }
        records.push_back(record);
        CertFreeCertificateContext(found);
    }
    // Errors leave the loop through `code` or break instead of a return, so the store is closed on
    // those paths too.
    if (store != nullptr)
        CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
    return code;
}

int TPkcs7::GetSignerRecord(TCryptoapi& api, uint32_t index, TCertInfo& record, HCERTSTORE extraStore) const {
    std::vector<TCertInfo> records;
    const int code = GetSignerRecords(api, records, extraStore, index, index + 1);
    // Every failure becomes kNoSigner here, even a message that is not open. `record` is written
    // only on success.
    if (code != kOk || records.size() != 1)
        return kNoSigner;
    record = records[0];
    return kOk;
}

// Changes just the decoded message in memory; GetEncoded delivers the result.
int TPkcs7::RemoveSigner(uint32_t index) {
    if (!IsOpen())
        return kNoMessage;
    const DWORD signer = index;
    return CryptMsgControl(message_, 0, CMSG_CTRL_DEL_SIGNER, &signer) ? kOk : kNotRemoved;
}

// Unsigned attributes lie outside what the signature covers, so adding one leaves the signature
// valid.
int TPkcs7::AddUnsignedAttribute(uint32_t index, const CRYPT_ATTRIBUTE& attribute) {
    constexpr int kNotAdded = 506;
    if (!IsOpen())
        return kNoMessage;
    DWORD size = 0;
    if (!CryptEncodeObject(kSignerEncoding, PKCS_ATTRIBUTE, &attribute, nullptr, &size))
        return kNotAdded;
    std::vector<uint8_t> encoded(size);
    if (!CryptEncodeObject(kSignerEncoding, PKCS_ATTRIBUTE, &attribute, encoded.data(), &size))
        return kNotAdded;
    // `size` now holds the length reported by the second encoding call, which is what counts if it
    // is below the first estimate. The structure points into `encoded`, which lives until the
    // control call is done.
    CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR_PARA para{sizeof(para), index, {size, encoded.data()}};
    return CryptMsgControl(message_, 0, CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR, &para) ? kOk : kNotAdded;
}

int TCryptoapi::GetMessageContent(const std::vector<uint8_t>& message, std::vector<uint8_t>& content) {
    TPkcs7 pkcs7;
    // providerHandle_ is only lent: the local object closes its message on return and releases a
    // provider only if it acquired one itself.
    const int code = pkcs7.Open(message, providerHandle_, false, nullptr);
    return code != kOk ? code : pkcs7.GetContent(content);
}
