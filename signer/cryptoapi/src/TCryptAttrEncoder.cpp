/*
 * Builds the signed and unsigned attributes that accompany a signer in a CMS message. Build picks
 * them by option bits; each one is encoded to DER from the innermost element outwards and handed
 * to Add. Add keeps the bytes in values_ and points an entry of the attribute arrays at them.
 * Those entries are therefore usable until Free releases the bytes.
 */
#include "signer/cryptoapi/TCryptAttrEncoder.h"

#include <ctime>

#include "platform/CryptoApiEncode.h"
#include "platform/CryptoApiOid.h"
#include "platform/FileTime.h"
#include "platform/TextConv.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TSignPolicy.h"

using namespace qelwin;

namespace {

constexpr char kSigningTime[] = "1.2.840.113549.1.9.5";
constexpr char kSigningCertificate[] = "1.2.840.113549.1.9.16.2.12";
constexpr char kSignaturePolicy[] = "1.2.840.113549.1.9.16.2.15";
constexpr char kCertificateValues[] = "1.2.840.113549.1.9.16.2.23";
constexpr char kUserNoticeQualifier[] = "1.2.840.113549.1.9.16.5.2";
constexpr char kUriQualifier[] = "1.2.840.113549.1.9.16.5.1";

using Bytes = std::vector<uint8_t>;

// CryptEncodeObject: the size, then the encoding.
bool Encode(LPCSTR type, const void* info, Bytes& out) {
    DWORD size = 0;
    if (!CryptEncodeObject(kSignerEncoding, type, info, nullptr, &size))
        return false;
    out.assign(size, 0);
    if (!CryptEncodeObject(kSignerEncoding, type, info, out.data(), &size))
        return false;
    // The size from the first call may be larger than the encoding needs, so the buffer is cut to
    // what was written.
    out.resize(size);
    return true;
}

// SEQUENCE OF ANY over elements already encoded.
bool Sequence(const std::vector<Bytes>& elements, Bytes& out) {
    std::vector<CRYPT_DER_BLOB> blobs;
    // The blobs borrow the elements' memory, which must stay alive until Encode returns. The
    // elements must already be complete DER, since they are wrapped as they are.
    for (const Bytes& element : elements)
        blobs.push_back({static_cast<DWORD>(element.size()), const_cast<BYTE*>(element.data())});
    CRYPT_SEQUENCE_OF_ANY sequence{static_cast<DWORD>(blobs.size()), blobs.data()};
    return Encode(X509_SEQUENCE_OF_ANY, &sequence, out);
}

bool Text(DWORD valueType, const std::u16string& text, Bytes& out) {
    std::u16string terminated = text;
    terminated.push_back(u'\0');
    // The length is in bytes and leaves out the terminator: "AB" is passed as 4 bytes, with the
    // zero following them in memory.
    CERT_NAME_VALUE value{valueType, {static_cast<DWORD>(text.size() * 2), reinterpret_cast<BYTE*>(terminated.data())}};
    return Encode(X509_UNICODE_NAME_VALUE, &value, out);
}

bool ObjectId(const char* oid, Bytes& out) {
    LPSTR text = const_cast<LPSTR>(oid);
    // This structure type expects a pointer to the string pointer, hence the address of a local
    // variable.
    return Encode(X509_OBJECT_IDENTIFIER, &text, out);
}

// The policy issuer as "CN=...,O=...": the attributes in reverse order by
// their upper-case short names.
std::string IssuerText(const TSignPolicy& policy) {
    // Attributes stored as C=PL, O=Org, CN=Name come out as "CN=Name,O=Org,C=PL". An OID without a
    // known name, or whose name cannot be converted, appears in dotted form.
    std::string text;
    for (auto it = policy.policyIssuerAttrs.rbegin(); it != policy.policyIssuerAttrs.rend(); ++it) {
        const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, it->oid.c_str(), CRYPT_RDN_ATTR_OID_GROUP_ID);
        std::string name = it->oid;
        if (info != nullptr && info->pwszName != nullptr) {
            std::u16string wide(info->pwszName);
            const auto converted = Utf16ToWide(wide);
            name = converted ? WideToUtf8Lossy(*converted) : it->oid;
        }
        if (!text.empty())
            text += ",";
        text += TUtil::ToUpper(name) + "=" + it->value;
    }
    return text;
}

} // namespace

// Each kind has room for three attributes; a further one or an empty value is refused and changes
// nothing. The OID pointer is stored without a copy, so it must outlive the attribute, as the
// constants above do.
bool TCryptAttrEncoder::Add(bool isSigned, const char* oid, Bytes value) {
    uint32_t& count = isSigned ? signedCount_ : unsignedCount_;
    CRYPT_ATTRIBUTE* attributes = isSigned ? signedAttributes_ : unsignedAttributes_;
    if (count >= 3 || value.empty())
        return false;
    // Each value has its own heap allocation, so the blob address kept in the attribute stays
    // valid when values_ grows and moves its pointers.
    auto stored = std::make_unique<Value>();
    stored->bytes = std::move(value);
    stored->blob = {static_cast<DWORD>(stored->bytes.size()), stored->bytes.data()};
    attributes[count] = {const_cast<LPSTR>(oid), 1, &stored->blob};
    values_.push_back(std::move(stored));
    ++count;
    return true;
}

// Options 0x06 add the signing time and the signing certificate. Nothing is cleared at the start,
// and attributes added before a failing step remain, so call Clear or Free before building again.
// The three signed options together fill the signed array exactly.
bool TCryptAttrEncoder::Build(PCCERT_CONTEXT signer, uint32_t options, const TSignPolicy* policy) {
    if ((options & 0x02) != 0 && !AddSigningTime())
        return false;
    if ((options & 0x04) != 0 && !AddSigningCertificate(signer))
        return false;
    if ((options & 0x08) != 0 && (policy == nullptr || !AddSignaturePolicy(*policy)))
        return false;
    if ((options & 0x10) != 0 && !AddCertificateValues(signer))
        return false;
    return true;
}

bool TCryptAttrEncoder::AddSigningTime() {
    // Unix seconds become 100 ns units counted from 1601, then are split into two 32-bit halves.
    // Unix time 0 gives 0x019DB1DED53E8000, so the low half is 0xD53E8000 and the high half
    // 0x019DB1DE.
    const int64_t units = static_cast<int64_t>(time(nullptr)) * kFileTimeUnitsPerSecond + kFileTimeOfUnixEpoch;
    FILETIME now{static_cast<DWORD>(units), static_cast<DWORD>(static_cast<uint64_t>(units) >> 32)};
    Bytes value;
    return Encode(kSigningTime, &now, value) && Add(true, kSigningTime, std::move(value));
}

bool TCryptAttrEncoder::AddSigningCertificate(PCCERT_CONTEXT signer) {
    if (signer == nullptr)
        return false;
    Bytes hash;
    TCryptoapi hasher;
    if (!hasher.HashData(signer->pbCertEncoded, signer->cbCertEncoded, 0x8004, hash))
        return false;
    CRYPT_DATA_BLOB octets{static_cast<DWORD>(hash.size()), hash.data()};
    Bytes certHash, essCertId, certs, value;
    // The nesting is the attribute, its certificate list, one list entry and the hash in it. A
    // 20-byte hash grows to 22 bytes as an octet string, then to 24, 26 and 28 with each SEQUENCE.
    return Encode(X509_OCTET_STRING, &octets, certHash) && Sequence({certHash}, essCertId) &&
           Sequence({essCertId}, certs) && Sequence({certs}, value) &&
           Add(true, kSigningCertificate, std::move(value));
}

bool TCryptAttrEncoder::AddSignaturePolicy(const TSignPolicy& policy) {
    const std::string issuer = IssuerText(policy);
    // Every part is mandatory here, including those a parsed policy file may have left empty, so
    // an incomplete policy fails before anything is encoded.
    if (policy.policyOidDer.empty() || policy.policyHashAlgorithmDer.empty() || policy.policyHashDer.empty() ||
        policy.fieldOfApplicationDer.empty() || policy.policyUri.empty() || issuer.empty())
        return false;
    const auto wideIssuer = Utf8ToWide(issuer);
    const auto issuer16 = wideIssuer ? WideToUtf16(*wideIssuer) : std::nullopt;
    const auto wideUri = Utf8ToWide(policy.policyUri);
    const auto uri16 = wideUri ? WideToUtf16(*wideUri) : std::nullopt;
    if (!issuer16 || !uri16)
        return false;
    const int one = 1;
    Bytes hash, organization, number, numbers, noticeRef, notice, noticeOid, noticeQualifier, uri, uriOid,
        uriQualifier, qualifiers, value;
    // The chain stops at the first failure, and its order matters because each step wraps the
    // results of earlier ones. The value holds the policy OID, the hash with its algorithm, and
    // two qualifiers: a user notice with the issuer, notice number 1 and the field of application,
    // then the URI. The policy's DER fields go in without being encoded again.
    return Sequence({policy.policyHashAlgorithmDer, policy.policyHashDer}, hash) &&
           Text(CERT_RDN_UTF8_STRING, *issuer16, organization) && Encode(X509_INTEGER, &one, number) &&
           Sequence({number}, numbers) && Sequence({organization, numbers}, noticeRef) &&
           Sequence({noticeRef, policy.fieldOfApplicationDer}, notice) && ObjectId(kUserNoticeQualifier, noticeOid) &&
           Sequence({noticeOid, notice}, noticeQualifier) && Text(CERT_RDN_IA5_STRING, *uri16, uri) &&
           ObjectId(kUriQualifier, uriOid) && Sequence({uriOid, uri}, uriQualifier) &&
           Sequence({noticeQualifier, uriQualifier}, qualifiers) &&
           Sequence({policy.policyOidDer, hash, qualifiers}, value) && Add(true, kSignaturePolicy, std::move(value));
}

// The DER of each chain record is wrapped in chain order. The result is an unsigned attribute, so
// it takes no room from the three signed ones.
bool TCryptAttrEncoder::AddCertificateValues(PCCERT_CONTEXT signer) {
    std::vector<TCertInfo> chain;
    if (!api_.ChainRecords(signer, chain, 1))
        return false;
    std::vector<Bytes> certificates;
    for (const TCertInfo& record : chain)
        certificates.push_back(record.der);
    Bytes value;
    return Sequence(certificates, value) && Add(false, kCertificateValues, std::move(value));
}

// Only the entries and counts are reset. The bytes stay in values_, so attribute entries copied
// out earlier remain usable until Free.
void TCryptAttrEncoder::Clear() {
    for (CRYPT_ATTRIBUTE& attribute : signedAttributes_)
        attribute = {};
    for (CRYPT_ATTRIBUTE& attribute : unsignedAttributes_)
        attribute = {};
    signedCount_ = 0;
    unsignedCount_ = 0;
}

void TCryptAttrEncoder::Free() {
    // Once the values are gone the entries point to released memory, so Clear must follow at once.
    values_.clear();
    Clear();
}
