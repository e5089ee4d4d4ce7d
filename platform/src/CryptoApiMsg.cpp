/*
 * Opens, reads and alters PKCS #7 signed messages behind CryptoAPI message handles. CryptMsgUpdate
 * turns the input into DER and checks it, and the message object keeps that DER as its state:
 * queries parse it anew, and control calls replace it. A message opened for encoding holds an
 * EncodeState instead and hands its data there, so queries and control calls refuse it. Calls go
 * in the order open, update, query or change, close. A set of live messages under one mutex tells
 * an open handle from a stray pointer.
 */
#include "platform/CryptoApiMsg.h"

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "CryptoApiObjects.h"
#include "DecodeParts.h"
#include "MessageSigner.h"
#include "platform/CryptoApiOid.h"
#include "platform/OidText.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

// `encode` is set for messages opened to encode, and in those `decoded` stays false.
// `contentGiven` is kept apart from `detachedContent` because content of zero bytes still counts
// as given.
struct MessageObject {
    DWORD flags = 0;
    DWORD providerType = PROV_RSA_FULL;
    bool decoded = false;
    bool contentGiven = false;
    std::vector<uint8_t> der; // the message, DER
    std::vector<uint8_t> detachedContent;
    std::unique_ptr<EncodeState> encode; // a message being encoded
};

namespace {

// The mutex and the set below are made on first use and not destroyed, so messages can still be
// closed while the process shuts down.
std::mutex& MessagesMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<MessageObject*>& Messages() {
    static auto* messages = new std::set<MessageObject*>();
    return *messages;
}

// Looks the pointer up without following it, so a closed handle is not read. The lock covers the
// lookup alone: a message must not be closed while another thread still works on it.
bool IsMessage(HCRYPTMSG message) {
    std::lock_guard<std::mutex> lock(MessagesMutex());
    return message != nullptr && Messages().count(message) != 0;
}

// The parts of a DER signed message, pointing into its bytes.
struct SignedParts {
    // Kept with its tag and length, because WithoutSigner copies the element whole into the new
    // message.
    DerElement contentType;
    DerElement signedData;
    std::vector<DerElement> digestAlgorithms;
    // A copy, unlike the elements around it, which are valid only while the DER buffer is neither
    // changed nor freed.
    std::vector<uint8_t> content; // eContent octets
    std::vector<DerElement> certificates;
    DerElement signerSet;
    std::vector<DerElement> signers;
};

// Walks ContentInfo and then SignedData in the order the standard gives their fields. A Take whose
// result is dropped steps over a field to reach the next. The input has to be DER, as ToDer makes
// it. A structure that does not fit ends in a DecodeError, so the callers catch it.
SignedParts Parse(const std::vector<uint8_t>& der) {
    SignedParts parts;
    const DerElement info = Whole(der.data(), der.size(), 0x30);
    DerReader infoFields(info.content, info.contentLength);
    parts.contentType = Take(infoFields, 0x06);
    const DerElement wrapper = Take(infoFields, 0xA0);
    parts.signedData = Whole(wrapper.content, wrapper.contentLength, 0x30);
    DerReader fields(parts.signedData.content, parts.signedData.contentLength);
    Take(fields, 0x02);
    const DerElement digests = Take(fields, 0x31);
    DerReader digestReader(digests.content, digests.contentLength);
    while (!digestReader.AtEnd())
        parts.digestAlgorithms.push_back(Take(digestReader, 0x30));
    const DerElement encap = Take(fields, 0x30);
    DerReader encapFields(encap.content, encap.contentLength);
    Take(encapFields, 0x06);
    // The content is optional: a detached signature has none, and `content` then stays empty.
    DerElement explicitContent;
    if (encapFields.NextIf(0xA0, explicitContent)) {
        const DerElement octets = Whole(explicitContent.content, explicitContent.contentLength, 0x04);
        parts.content.assign(octets.content, octets.content + octets.contentLength);
    }
    DerElement element;
    if (fields.NextIf(0xA0, element)) {
        DerReader certs(element.content, element.contentLength);
        while (!certs.AtEnd()) {
            DerElement cert;
            if (!certs.Next(cert))
                FailDecode(CRYPT_E_ASN1_CORRUPT);
            // Other certificate forms carry context tags and are left out, so
            // CMSG_CERT_COUNT_PARAM counts plain certificates.
            if (cert.tag == 0x30)
                parts.certificates.push_back(cert);
        }
    }
    // Revocation lists are stepped over to reach the signers; nothing here keeps them.
    fields.NextIf(0xA1, element);
    parts.signerSet = Take(fields, 0x31);
    DerReader signers(parts.signerSet.content, parts.signerSet.contentLength);
    while (!signers.AtEnd())
        parts.signers.push_back(Take(signers, 0x30));
    return parts;
}

// The fields of one SignerInfo.
struct SignerFields {
    DWORD version = 0;
    DerElement sid;
    DerElement digestAlgorithm;
    DerElement signedAttrs; // tag 0 when absent
    DerElement signatureAlgorithm;
    DerElement signature;
    DerElement unsignedAttrs;
};

SignerFields SignerOf(const DerElement& signer) {
    SignerFields f;
    DerReader fields(signer.content, signer.contentLength);
    const DerElement version = Take(fields, 0x02);
    // One byte is enough for the versions in use, 1 and 3. A longer number is given as 0 and does
    // not fail the message.
    f.version = version.contentLength == 1 ? version.content[0] : 0;
    // A signer is named either by issuer and serial number, a SEQUENCE (0x30), or by a subject key
    // identifier (0x80).
    if (!fields.Next(f.sid) || (f.sid.tag != 0x30 && f.sid.tag != 0x80))
        FailDecode(CRYPT_E_ASN1_BADTAG);
    f.digestAlgorithm = Take(fields, 0x30);
    fields.NextIf(0xA0, f.signedAttrs);
    f.signatureAlgorithm = Take(fields, 0x30);
    f.signature = Take(fields, 0x04);
    fields.NextIf(0xA1, f.unsignedAttrs);
    // Bytes after the last known field make the signer corrupt, so nothing in it goes unnoticed.
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    return f;
}

// Lays out a CRYPT_ATTRIBUTES at position `at` of the arena. Places in the arena are offsets, and
// Point ties a pointer field to the offset it refers to. The attributes are collected before the
// array is placed, since its size must be known by then.
void AttributesAt(DecodeArena& arena, size_t at, const DerElement& set) {
    std::vector<DerElement> attributes;
    DerReader reader(set.content, set.contentLength);
    while (!reader.AtEnd())
        attributes.push_back(Take(reader, 0x30));
    arena.Set<DWORD>(at + offsetof(CRYPT_ATTRIBUTES, cAttr), static_cast<DWORD>(attributes.size()));
    // An empty set is a count of zero without an array.
    if (attributes.empty())
        return;
    const size_t array = arena.Place<CRYPT_ATTRIBUTE>(attributes.size());
    arena.Point(at + offsetof(CRYPT_ATTRIBUTES, rgAttr), array);
    for (size_t i = 0; i < attributes.size(); ++i) {
        const size_t attr = array + i * sizeof(CRYPT_ATTRIBUTE);
        DerReader parts(attributes[i].content, attributes[i].contentLength);
        arena.Point(attr + offsetof(CRYPT_ATTRIBUTE, pszObjId), OidText(arena, Take(parts, 0x06)));
        const DerElement values = Take(parts, 0x31);
        std::vector<DerElement> items;
        DerReader valueReader(values.content, values.contentLength);
        while (!valueReader.AtEnd()) {
            DerElement v;
            if (!valueReader.Next(v))
                FailDecode(CRYPT_E_ASN1_CORRUPT);
            items.push_back(v);
        }
        arena.Set<DWORD>(attr + offsetof(CRYPT_ATTRIBUTE, cValue), static_cast<DWORD>(items.size()));
        if (items.empty())
            continue;
        const size_t valueArray = arena.Place<CRYPT_ATTR_BLOB>(items.size());
        arena.Point(attr + offsetof(CRYPT_ATTRIBUTE, rgValue), valueArray);
        // A value is handed over as its whole encoding, tag and length included: an OCTET STRING
        // 04 02 AB CD becomes a blob of four bytes, not two.
        for (size_t k = 0; k < items.size(); ++k)
            SetBlob(arena, valueArray + k * sizeof(CRYPT_ATTR_BLOB), items[k].start, items[k].totalLength);
    }
}

void IssuerAndSerialAt(DecodeArena& arena, size_t issuerBlob, size_t serialBlob, const DerElement& sid) {
    if (sid.tag != 0x30)
        return; // a key identifier names no issuer
    DerReader parts(sid.content, sid.contentLength);
    const DerElement issuer = Take(parts, 0x30);
    const DerElement serial = Take(parts, 0x02);
    SetBlob(arena, issuerBlob, issuer.start, issuer.totalLength);
    // DER stores the serial number with its most significant byte first and CryptoAPI with the
    // least significant first, so 01 02 03 becomes 03 02 01. The issuer above keeps its DER
    // encoding whole.
    const std::string reversed = Reversed(serial.content, serial.contentLength);
    SetBlob(arena, serialBlob, reversed.data(), reversed.size());
}

// Wraps `content` in a DER tag and length. Below 128 the length is one byte; above that a byte
// with the high bit set tells how many length bytes follow. 200 gives 81 C8, and 300, which is
// 0x012C, gives 82 01 2C.
std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out{tag};
    const size_t length = content.size();
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
    } else {
        std::vector<uint8_t> digits;
        // Each digit goes in at the front, so the most significant comes first, and the loop stops
        // at zero, so there is no leading zero byte. DER demands this shortest form.
        for (size_t rest = length; rest != 0; rest >>= 8)
            digits.insert(digits.begin(), static_cast<uint8_t>(rest & 0xFF));
        out.push_back(static_cast<uint8_t>(0x80 | digits.size()));
        out.insert(out.end(), digits.begin(), digits.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The message without signer `index`.
std::vector<uint8_t> WithoutSigner(const SignedParts& parts, size_t index) {
    // Signers are copied byte for byte, as their signatures cover exact bytes. Taking out the last
    // one leaves an empty set, 31 00. The caller has checked `index`; one past the end would
    // remove nothing.
    std::vector<uint8_t> signers;
    for (size_t i = 0; i < parts.signers.size(); ++i)
        if (i != index)
            signers.insert(signers.end(), parts.signers[i].start, parts.signers[i].start + parts.signers[i].totalLength);
    const uint8_t* dataStart = parts.signedData.content;
    const uint8_t* setStart = parts.signerSet.start;
    const uint8_t* setEnd = setStart + parts.signerSet.totalLength;
    const uint8_t* dataEnd = dataStart + parts.signedData.contentLength;
    // Everything before and after the signer set is kept as it is, so certificates and digest
    // algorithms of the removed signer stay in the message. The lengths of the enclosing layers
    // change, which is why the outer elements are built again from the inside out.
    std::vector<uint8_t> signedData(dataStart, setStart);
    const std::vector<uint8_t> set = Tlv(0x31, signers);
    signedData.insert(signedData.end(), set.begin(), set.end());
    signedData.insert(signedData.end(), setEnd, dataEnd);
    std::vector<uint8_t> info(parts.contentType.start, parts.contentType.start + parts.contentType.totalLength);
    const std::vector<uint8_t> wrapped = Tlv(0xA0, Tlv(0x30, signedData));
    info.insert(info.end(), wrapped.begin(), wrapped.end());
    return Tlv(0x30, info);
}

// The message as DER: BER is read through OpenSSL and written again.
bool ToDer(const BYTE* data, DWORD length, std::vector<uint8_t>& der) {
    const unsigned char* p = data;
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length));
    if (cms == nullptr) {
        SetLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        return false;
    }
    // The type belongs to `cms`, so it is compared before the structure is freed.
    const bool isSigned = OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed;
    unsigned char* out = nullptr;
    // With a null `out`, i2d_CMS_ContentInfo allocates the buffer itself, and OPENSSL_free
    // releases it below.
    const int size = isSigned ? i2d_CMS_ContentInfo(cms, &out) : 0;
    CMS_ContentInfo_free(cms);
    if (!isSigned) {
        SetLastError(CRYPT_E_INVALID_MSG_TYPE);
        return false;
    }
    if (size <= 0) {
        SetLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        return false;
    }
    der.assign(out, out + size);
    OPENSSL_free(out);
    return true;
}

// Adds the DER attribute to the unsigned attributes of the signer and
// encodes the message anew.
BOOL WithUnsignedAttribute(std::vector<uint8_t>& der, DWORD index, const CRYPT_DATA_BLOB& blob) {
    const unsigned char* p = blob.pbData;
    X509_ATTRIBUTE* attribute = blob.pbData == nullptr || blob.cbData == 0
                                    ? nullptr
                                    : d2i_X509_ATTRIBUTE(nullptr, &p, static_cast<long>(blob.cbData));
    // d2i_X509_ATTRIBUTE moves `p` past what it has read, so the blob must be exactly one
    // attribute with nothing after it. A missing or empty blob ends here too.
    if (attribute == nullptr || p != blob.pbData + blob.cbData) {
        X509_ATTRIBUTE_free(attribute);
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    }
    const unsigned char* q = der.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &q, static_cast<long>(der.size()));
    STACK_OF(CMS_SignerInfo)* signers = cms != nullptr ? CMS_get0_SignerInfos(cms) : nullptr;
    BOOL ok = 0;
    uint32_t error = static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG);
    // An index above INT_MAX turns negative in the cast and is refused as well. The signers belong
    // to `cms` and are not freed on their own.
    if (signers != nullptr && static_cast<int>(index) >= 0 && static_cast<int>(index) < sk_CMS_SignerInfo_num(signers)) {
        unsigned char* encoded = nullptr;
        int length = 0;
        // The attribute is copied into the signer, so ours is still freed below. Unsigned
        // attributes lie outside what the signature covers, so the signature stays as valid as it
        // was.
        if (CMS_unsigned_add1_attr(sk_CMS_SignerInfo_value(signers, static_cast<int>(index)), attribute) == 1 &&
            (length = i2d_CMS_ContentInfo(cms, &encoded)) > 0) {
            // The message is replaced only once the new encoding exists; a failure leaves it
            // unchanged.
            der.assign(encoded, encoded + length);
            ok = 1;
        }
        OPENSSL_free(encoded);
    } else if (signers != nullptr) {
        error = CRYPT_E_INVALID_INDEX;
    }
    CMS_ContentInfo_free(cms);
    X509_ATTRIBUTE_free(attribute);
    return ok ? ok : FailWithLastError(error);
}

} // namespace

HCRYPTMSG CryptMsgOpenToDecode(DWORD encoding, DWORD flags, DWORD messageType, HCRYPTPROV provider, void*,
                               void* streamInfo) {
    // Streaming is not offered for decoding. A message type of zero leaves the type to be found in
    // the data, which ToDer then requires to be signed.
    if ((encoding & PKCS_7_ASN_ENCODING) == 0 || streamInfo != nullptr ||
        (messageType != 0 && messageType != CMSG_SIGNED)) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return nullptr;
    }
    auto message = std::make_unique<MessageObject>();
    message->flags = flags;
    if (provider != 0) {
        auto context = ProviderHandles().Get(provider);
        if (!context)
            return nullptr;
        // The type is all that is kept of the provider; CryptMsgUpdate uses it to decide which
        // digests are accepted. Without a provider the default PROV_RSA_FULL applies.
        message->providerType = context->provider->type;
    }
    std::lock_guard<std::mutex> lock(MessagesMutex());
    // The message enters the set while the unique_ptr still owns it, so a throwing insert does not
    // leak it. After release() it belongs to the handle, and CryptMsgClose deletes it.
    Messages().insert(message.get());
    return message.release();
}

HCRYPTMSG CryptMsgOpenToEncode(DWORD encoding, DWORD flags, DWORD messageType, const void* encodeInfo,
                               LPSTR innerContentType, const CMSG_STREAM_INFO* streamInfo) {
    auto message = std::make_unique<MessageObject>();
    message->flags = flags;
    message->encode = std::make_unique<EncodeState>();
    // The order matters: StartEncoding stands last, so both pointers it dereferences have been
    // tested. Encoding works through a stream only, and a failure of any of these conditions is
    // reported as E_INVALIDARG.
    if ((encoding & PKCS_7_ASN_ENCODING) == 0 || messageType != CMSG_SIGNED || encodeInfo == nullptr ||
        innerContentType != nullptr || streamInfo == nullptr ||
        !StartEncoding(*message->encode, flags, *static_cast<const CMSG_SIGNED_ENCODE_INFO*>(encodeInfo),
                       *streamInfo)) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(MessagesMutex());
    Messages().insert(message.get());
    return message.release();
}

BOOL CryptMsgUpdate(HCRYPTMSG message, const BYTE* data, DWORD dataLength, BOOL final) {
    if (!IsMessage(message))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    if (message->encode)
        return UpdateEncoding(*message->encode, data, dataLength, final);
    // Decoding takes its input in one piece: the first call must be final and carry the whole
    // message.
    if (data == nullptr || !final)
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    if (message->decoded) {
        // After decoding, one more call is accepted, and only with CMSG_DETACHED_FLAG: it brings
        // the content the signature was made over. A third call fails, as does a second one
        // without the flag.
        if ((message->flags & CMSG_DETACHED_FLAG) == 0 || message->contentGiven)
            return FailWithLastError(CRYPT_E_STREAM_MSG_NOT_READY);
        message->detachedContent.assign(data, data + dataLength);
        message->contentGiven = true;
        return 1;
    }
    // The DER stays in a local until all checks have passed, so a failed call leaves the message
    // undecoded and the caller may try again.
    std::vector<uint8_t> der;
    if (!ToDer(data, dataLength, der))
        return 0;
    try {
        const SignedParts parts = Parse(der);
        // The provider computes the content digests: it must have each one.
        for (const DerElement& algorithm : parts.digestAlgorithms) {
            DerReader fields(algorithm.content, algorithm.contentLength);
            const DerElement oid = Take(fields, 0x06);
            std::string text;
            if (!OidContentToText(oid.content, oid.contentLength, ".", text))
                FailDecode(CRYPT_E_ASN1_CORRUPT);
            const ALG_ID id = CertOIDToAlgId(text.c_str());
            if (id == 0)
                FailDecode(CRYPT_E_UNKNOWN_ALGO);
            // Two conditions hold here: we have a digest for the algorithm, and the provider type
            // lists it. A known algorithm that fails either gives NTE_BAD_ALGID, while an unknown
            // OID has already given CRYPT_E_UNKNOWN_ALGO.
            if (DigestOf(id) == nullptr || !ProviderHasAlgorithm(message->providerType, id))
                FailDecode(static_cast<uint32_t>(NTE_BAD_ALGID));
        }
        // The result is dropped; the call is there so that a malformed signer fails now and not at
        // a later query. No signature is verified here.
        for (const DerElement& signer : parts.signers)
            SignerOf(signer);
    } catch (const DecodeError& error) {
        return FailWithLastError(error.code);
    }
    message->der = der;
    message->decoded = true;
    return 1;
}

BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD param, DWORD index, void* data, DWORD* dataLength) {
    if (!IsMessage(message) || dataLength == nullptr)
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    if (!message->decoded)
        return FailWithLastError(CRYPT_E_STREAM_MSG_NOT_READY);
    auto* out = static_cast<BYTE*>(data);
    try {
        // Parsed again on each call, because CryptMsgControl may have replaced the DER since the
        // last one.
        const SignedParts parts = Parse(message->der);
        switch (param) {
        case CMSG_TYPE_PARAM: {
            const DWORD type = CMSG_SIGNED;
            return DeliverBytes(&type, sizeof type, out, dataLength);
        }
        // This is the current DER, so it shows signers, certificates and attributes changed
        // through CryptMsgControl and can differ from the bytes first given.
        case CMSG_ENCODED_MESSAGE: return DeliverBytes(message->der.data(), message->der.size(), out, dataLength);
        // Content embedded in the message. For a detached one this is empty, even after the
        // content was supplied through CryptMsgUpdate.
        case CMSG_CONTENT_PARAM: return DeliverBytes(parts.content.data(), parts.content.size(), out, dataLength);
        case CMSG_SIGNER_COUNT_PARAM: {
            const auto count = static_cast<DWORD>(parts.signers.size());
            return DeliverBytes(&count, sizeof count, out, dataLength);
        }
        case CMSG_CERT_COUNT_PARAM: {
            const auto count = static_cast<DWORD>(parts.certificates.size());
            return DeliverBytes(&count, sizeof count, out, dataLength);
        }
        default: break;
        }
        // Unknown parameters are refused before the index is looked at, so they give E_INVALIDARG
        // even when the message has no signer.
        if (param != CMSG_SIGNER_INFO_PARAM && param != CMSG_SIGNER_CERT_INFO_PARAM &&
            param != CMSG_SIGNER_HASH_ALGORITHM_PARAM && param != CMSG_SIGNER_AUTH_ATTR_PARAM &&
            param != CMSG_SIGNER_UNAUTH_ATTR_PARAM && param != CMSG_ENCRYPTED_DIGEST)
            return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
        if (index >= parts.signers.size())
            return FailWithLastError(CRYPT_E_INVALID_INDEX);
        const SignerFields signer = SignerOf(parts.signers[index]);
        // In each case below that uses the arena, the struct the caller asked for is placed first,
        // ahead of whatever it points to.
        DecodeArena arena;
        switch (param) {
        case CMSG_ENCRYPTED_DIGEST:
            return DeliverBytes(signer.signature.content, signer.signature.contentLength, out, dataLength);
        case CMSG_SIGNER_HASH_ALGORITHM_PARAM:
            DecodeAlgorithmAt(arena, arena.Place<CRYPT_ALGORITHM_IDENTIFIER>(), signer.digestAlgorithm);
            break;
        case CMSG_SIGNER_CERT_INFO_PARAM: {
            // Issuer and serial number are the only fields filled in. They are what a caller needs
            // to look up the signer's certificate.
            const size_t info = arena.Place<CERT_INFO>();
            IssuerAndSerialAt(arena, info + offsetof(CERT_INFO, Issuer), info + offsetof(CERT_INFO, SerialNumber),
                              signer.sid);
            break;
        }
        case CMSG_SIGNER_AUTH_ATTR_PARAM:
        case CMSG_SIGNER_UNAUTH_ATTR_PARAM: {
            const DerElement& set = param == CMSG_SIGNER_AUTH_ATTR_PARAM ? signer.signedAttrs : signer.unsignedAttrs;
            // An absent set is an error when it is asked for by itself. An empty set that is
            // present is delivered with a count of zero.
            if (set.start == nullptr)
                return FailWithLastError(CRYPT_E_ATTRIBUTES_MISSING);
            AttributesAt(arena, arena.Place<CRYPT_ATTRIBUTES>(), set);
            break;
        }
        // The test above lets no other parameter through to this branch.
        default: { // CMSG_SIGNER_INFO_PARAM
            const size_t info = arena.Place<CMSG_SIGNER_INFO>();
            arena.Set<DWORD>(info + offsetof(CMSG_SIGNER_INFO, dwVersion), signer.version);
            IssuerAndSerialAt(arena, info + offsetof(CMSG_SIGNER_INFO, Issuer),
                              info + offsetof(CMSG_SIGNER_INFO, SerialNumber), signer.sid);
            DecodeAlgorithmAt(arena, info + offsetof(CMSG_SIGNER_INFO, HashAlgorithm), signer.digestAlgorithm);
            DecodeAlgorithmAt(arena, info + offsetof(CMSG_SIGNER_INFO, HashEncryptionAlgorithm),
                              signer.signatureAlgorithm);
            SetBlob(arena, info + offsetof(CMSG_SIGNER_INFO, EncryptedHash), signer.signature.content,
                    signer.signature.contentLength);
            // Within the full signer info, missing attributes are no error; the field is just not
            // filled.
            if (signer.signedAttrs.start != nullptr)
                AttributesAt(arena, info + offsetof(CMSG_SIGNER_INFO, AuthAttrs), signer.signedAttrs);
            if (signer.unsignedAttrs.start != nullptr)
                AttributesAt(arena, info + offsetof(CMSG_SIGNER_INFO, UnauthAttrs), signer.unsignedAttrs);
            break;
        }
        }
        return arena.Deliver(data, dataLength) ? 1 : 0;
    } catch (const DecodeError& error) {
        return FailWithLastError(error.code);
    }
}

BOOL CryptMsgControl(HCRYPTMSG message, DWORD, DWORD controlType, const void* para) {
    if (!IsMessage(message) || para == nullptr)
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    // What `para` points to depends on the control type, so unknown types are turned away before
    // it is cast.
    if (controlType != CMSG_CTRL_DEL_SIGNER && controlType != CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR &&
        controlType != CMSG_CTRL_ADD_SIGNER && controlType != CMSG_CTRL_ADD_CERT)
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    if (!message->decoded)
        return FailWithLastError(CRYPT_E_STREAM_MSG_NOT_READY);
    // Null tells AddMessageSigner that no detached content was supplied, which an empty vector
    // could not express.
    if (controlType == CMSG_CTRL_ADD_SIGNER)
        return AddMessageSigner(message->der, message->contentGiven ? &message->detachedContent : nullptr,
                                *static_cast<const CMSG_SIGNER_ENCODE_INFO*>(para));
    if (controlType == CMSG_CTRL_ADD_CERT)
        return AddMessageCertificate(message->der, *static_cast<const CRYPTOAPI_BLOB*>(para));
    if (controlType == CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR) {
        const auto& add = *static_cast<const CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR_PARA*>(para);
        // The caller states the size of its struct; a smaller one would not hold all the fields
        // read below.
        if (add.cbSize < sizeof(CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR_PARA))
            return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
        return WithUnsignedAttribute(message->der, add.dwSignerIndex, add.blob);
    }
    const DWORD index = *static_cast<const DWORD*>(para);
    try {
        const SignedParts parts = Parse(message->der);
        if (index >= parts.signers.size())
            return FailWithLastError(CRYPT_E_INVALID_INDEX);
        // `parts` points into the old DER, and WithoutSigner finishes its new vector before the
        // assignment frees those bytes. Later signers move down: after signer 0 of three is
        // removed, the former signer 1 answers to index 0.
        message->der = WithoutSigner(parts, index);
    } catch (const DecodeError& error) {
        return FailWithLastError(error.code);
    }
    return 1;
}

BOOL CryptMsgClose(HCRYPTMSG message) {
    {
        std::lock_guard<std::mutex> lock(MessagesMutex());
        // erase() under the lock decides which caller deletes the message. A null, unknown or
        // already closed handle counts as success.
        if (message == nullptr || Messages().erase(message) == 0)
            return 1;
    }
    delete message;
    return 1;
}

// Tests for DER by decoding and encoding again: BER, for example with an indefinite length, can be
// read but comes out as different bytes. The length limit is there because OpenSSL takes a long.
bool IsDerContentInfo(const BYTE* bytes, size_t length) {
    if (bytes == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX))
        return false;
    const unsigned char* p = bytes;
    CMS_ContentInfo* info = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length));
    bool der = false;
    // Bytes after the message leave `p` short of the end and make the answer false.
    if (info != nullptr && p == bytes + length) {
        unsigned char* encoded = nullptr;
        const int encodedLength = i2d_CMS_ContentInfo(info, &encoded);
        der = encodedLength > 0 && static_cast<size_t>(encodedLength) == length && std::memcmp(bytes, encoded, length) == 0;
        OPENSSL_free(encoded);
    }
    CMS_ContentInfo_free(info);
    return der;
}

// A certificate that FromDer does not accept is left out, so the list can be shorter than
// CMSG_CERT_COUNT_PARAM says. The order of the message is kept. A message that is not decoded
// gives an empty list and no error.
std::vector<CertContext> MessageCertificates(HCRYPTMSG message) {
    std::vector<CertContext> out;
    if (!IsMessage(message) || !message->decoded)
        return out;
    try {
        // The loop binds to a member of the temporary Parse result, which keeps that whole result
        // alive until the loop ends.
        for (const DerElement& cert : Parse(message->der).certificates)
            if (auto context = CertContext::FromDer(CertBytes(cert.start, cert.start + cert.totalLength)))
                out.push_back(*context);
    } catch (const DecodeError&) {
    }
    return out;
}

} // namespace qelwin
