/*
 * Parses a DER-encoded signature policy into a TSignPolicy. ParseSignPolicy splits the outer
 * sequence, and ReadPolicyInfo and ReadIssuer go down into the nested ones, each level cutting its
 * input into elements that still carry their own tag and length. Fields are stored as they are
 * read, so a false result can leave the policy partly filled. The policy hash is stored as found
 * and is not compared with the file here.
 */
#include "signer/cryptoapi/TSignPolicy.h"

#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"
#include "signer/TUtil.h"
#include "signer/certificates/TAsn1Coder.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qelwin::DWORD;

// An empty result stands for empty, oversized or undecodable input alike. The 64-bit words give
// the alignment for the structures read from the buffer, whose pointers lead back into it.
std::vector<uint64_t> Decoded(qelwin::LPCSTR type, const Bytes& bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return {};
    return qelwin::CryptDecodeObjectToBuffer(type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The DER elements of a SEQUENCE; false when it is none or has fewer than
// `atLeast` of them.
bool Elements(const Bytes& der, size_t atLeast, std::vector<Bytes>& elements) {
    const std::vector<uint64_t> buffer = Decoded(qelwin::X509_SEQUENCE_OF_ANY, der);
    if (buffer.empty())
        return false;
    const auto* sequence = reinterpret_cast<const qelwin::CRYPT_SEQUENCE_OF_ANY*>(buffer.data());
    if (sequence->cValue < atLeast)
        return false;
    elements.clear();
    // The elements are copied, because the decoded sequence points into `buffer`, which ends with
    // this function.
    for (DWORD i = 0; i < sequence->cValue; ++i)
        elements.emplace_back(sequence->rgValue[i].pbData, sequence->rgValue[i].pbData + sequence->rgValue[i].cbData);
    return true;
}

bool Time(const Bytes& der, qelwin::FILETIME& time) {
    const std::vector<uint64_t> buffer = Decoded(qelwin::X509_CHOICE_OF_TIME, der);
    if (buffer.empty())
        return false;
    time = *reinterpret_cast<const qelwin::FILETIME*>(buffer.data());
    return true;
}

// The content octets of any one element, whatever its tag, with the
// length read in every DER form: the element is read as an OCTET STRING.
bool Content(const Bytes& der, Bytes& content) {
    if (der.empty())
        return false;
    Bytes asOctets = der;
    // Only the first byte is replaced, which suits tags of one byte: A4 03 02 01 05 becomes 04 03
    // 02 01 05 and yields the content 02 01 05.
    asOctets[0] = 0x04;
    const std::vector<uint64_t> buffer = Decoded(qelwin::X509_OCTET_STRING, asOctets);
    if (buffer.empty())
        return false;
    const auto* blob = reinterpret_cast<const qelwin::CRYPT_DATA_BLOB*>(buffer.data());
    content.assign(blob->pbData, blob->pbData + blob->cbData);
    return true;
}

// A string value as text; `bytes` gets the value's bytes.
bool NameValue(const Bytes& der, std::string& text, Bytes* bytes = nullptr) {
    const std::vector<uint64_t> buffer = Decoded(qelwin::X509_NAME_VALUE, der);
    if (buffer.empty())
        return false;
    const auto* value = reinterpret_cast<const qelwin::CERT_NAME_VALUE*>(buffer.data());
    if (bytes != nullptr)
        bytes->assign(value->Value.pbData, value->Value.pbData + value->Value.cbData);
    // The first call returns the length with the terminating zero, so "abc" gives 4 and the text
    // is cut to 3 below. A length of 0 gives an empty text.
    const DWORD size = qelwin::CertRDNValueToStrA(value->dwValueType, &value->Value, nullptr, 0);
    std::string out(size, '\0');
    qelwin::CertRDNValueToStrA(value->dwValueType, &value->Value, out.data(), size);
    out.resize(size > 0 ? size - 1 : 0);
    text = out;
    return true;
}

// policyIssuerName: a directory name and the policy's location.
bool ReadIssuer(const Bytes& der, TSignPolicy& policy) {
    std::vector<Bytes> names;
    if (!Elements(der, 2, names))
        return false;
    Bytes name;
    // Takes off the tag around the directory name, leaving the encoded name that the name
    // functions expect.
    if (!Content(names[0], name))
        return false;
    // `blob` only points to the bytes in `name`, which must stay unchanged until the last use
    // below.
    const qelwin::CERT_NAME_BLOB blob{static_cast<DWORD>(name.size()), name.data()};
    std::vector<TRDNAttr> attributes;
    if (!TCryptoapi::DecodeName(blob, attributes))
        return false;
    policy.policyIssuerAttrs = attributes;
    const DWORD size = qelwin::CertNameToStrA(qelwin::X509_ASN_ENCODING, &blob, qelwin::CERT_X500_NAME_STR, nullptr, 0);
    std::string dn(size, '\0');
    qelwin::CertNameToStrA(qelwin::X509_ASN_ENCODING, &blob, qelwin::CERT_X500_NAME_STR, dn.data(), size);
    dn.resize(size > 0 ? size - 1 : 0);
    policy.policyIssuerDN = dn;
    Bytes location;
    // The location is wrapped in a tag as well; what remains inside must be a complete string
    // element for NameValue.
    return Content(names[1], location) && NameValue(location, policy.policyUri);
}

// The five elements are taken by position: policy OID, date of issue, issuer, field of application
// and validation policy. Further elements are ignored.
bool ReadPolicyInfo(const Bytes& der, TSignPolicy& policy) {
    std::vector<Bytes> info;
    if (!Elements(der, 5, info))
        return false;
    policy.policyOidDer = info[0];
    std::string oid;
    if (!TAsn1Coder().DecodeOID(info[0], oid))
        return false;
    policy.policyOid = oid;
    if (!Time(info[1], policy.dateOfIssue) || !ReadIssuer(info[2], policy))
        return false;
    policy.fieldOfApplicationDer = info[3];
    if (!NameValue(info[3], policy.fieldOfApplication))
        return false;
    std::vector<Bytes> validation;
    std::vector<Bytes> period;
    // The signing period is the first element of the validation policy, and its own first element
    // is the start time.
    if (!Elements(info[4], 1, validation) || !Elements(validation[0], 1, period) ||
        !Time(period[0], policy.signingNotBefore))
        return false;
    // The end time is optional; without it signingNotAfter keeps the value it had before the call.
    return period.size() < 2 || Time(period[1], policy.signingNotAfter);
}

} // namespace

bool ParseSignPolicy(const std::vector<uint8_t>& file, TSignPolicy& policy) {
    std::vector<Bytes> top;
    if (!Elements(file, 2, top))
        return false;
    policy.policyHashAlgorithmDer = top[0];
    const std::vector<uint64_t> algorithm = Decoded(qelwin::X509_ALGORITHM_IDENTIFIER, top[0]);
    if (algorithm.empty())
        return false;
    policy.policyHashAlgorithmOid = reinterpret_cast<const qelwin::CRYPT_ALGORITHM_IDENTIFIER*>(algorithm.data())->pszObjId;
    if (!ReadPolicyInfo(top[1], policy))
        return false;
    // The hash is optional, so a policy of two elements is complete and leaves the hash fields as
    // they were.
    if (top.size() < 3)
        return true;
    policy.policyHashDer = top[2];
    std::string ignored;
    Bytes hash;
    // NameValue serves here for the raw bytes, and its text is dropped. A hash that is present but
    // empty makes the policy invalid.
    if (!NameValue(top[2], ignored, &hash) || hash.empty())
        return false;
    policy.policyHashHex = TUtil::ToUpper(TUtil::BinToHex(hash.data(), hash.size(), 2, " "));
    return true;
}
