// The parts of a SignedData that OpenSSL keeps to itself: its version, OCSP
// responses carried as other revocation information, and attribute
// certificates. All are read from the DER of the message.
#include "cms/SignedCms.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/OcspException.h"

#include <common/QelException.h>

#include <openssl/asn1.h>

#include <cstdint>
#include <functional>

namespace QelCrypt2Lib {

namespace {

// Re-encodes a parsed message to DER and walks that encoding element by element to fill three
// members of SignedCms: the version, the OCSP responses and the attribute certificates. NextTlv
// steps over one element at a time, SignedDataOf uses it to get down to the SignedData, and
// ForEachChoice hands the elements of one tagged field to a callback. The Tlv values point into
// the DER buffer and own nothing, so the buffer in ParseOtherChoices must outlive them.
const char kOidOcspResponse[] = "1.3.6.1.5.5.7.16.2";

struct Tlv {
    const unsigned char* start = nullptr; // tag byte
    long total = 0;                       // tag, length and contents
    const unsigned char* content = nullptr;
    long length = 0;
    int tag = 0;
    int cls = 0;
};

// The next element inside [p, end); false at the end or on bad DER.
bool NextTlv(const unsigned char*& p, const unsigned char* end, Tlv& out)
{
    if (p >= end)
        return false;
    out.start = p;
    const unsigned char* q = p;
    long length = 0;
    const int ret = ASN1_get_object(&q, &length, &out.tag, &out.cls, end - p);
    // ASN1_get_object sets 0x80 when the header is bad or the length runs past end. With an
    // indefinite length there is no count to step by, so that form is refused too.
    if (ret & 0x80 || ret & 0x01) // error or indefinite length
        return false;
    out.content = q;
    out.length = length;
    // For the bytes 30 03 02 01 05 the header takes 2 bytes, so content is start + 2, length is 3,
    // total is 5 and p moves to start + 5. On failure p stays where it was.
    out.total = (q - p) + length;
    p = q + length;
    return true;
}

// The SignedData SEQUENCE inside the ContentInfo.
bool SignedDataOf(const ByteArray& der, Tlv& signedData)
{
    const unsigned char* p = der.data();
    const unsigned char* end = p + der.size();
    Tlv contentInfo, oid, explicitTag;
    if (!NextTlv(p, end, contentInfo))
        return false;
    p = contentInfo.content;
    end = p + contentInfo.length;
    if (!NextTlv(p, end, oid) || !NextTlv(p, end, explicitTag))
        return false;
    p = explicitTag.content;
    return NextTlv(p, explicitTag.content + explicitTag.length, signedData);
}

// The SignedData's version, its first field; -1 when it cannot be read.
int SignedDataVersion(const ByteArray& der)
{
    Tlv signedData, version;
    if (!SignedDataOf(der, signedData))
        return -1;
    const unsigned char* p = signedData.content;
    if (!NextTlv(p, signedData.content + signedData.length, version) || version.cls != V_ASN1_UNIVERSAL ||
        version.tag != V_ASN1_INTEGER)
        return -1;
    const unsigned char* q = version.start;
    // d2i needs the whole element with its tag byte, hence start and total instead of content and
    // length.
    ASN1_INTEGER* number = d2i_ASN1_INTEGER(nullptr, &q, version.total);
    int64_t value = -1;
    if (!number || ASN1_INTEGER_get_int64(&value, number) != 1 || value < 0 || value > 0x7FFFFFFF)
        value = -1;
    ASN1_INTEGER_free(number);
    return static_cast<int>(value);
}

// Calls `each` for every element of the SignedData field [tagNumber].
void ForEachChoice(const ByteArray& der, int tagNumber, const std::function<void(const Tlv&)>& each)
{
    Tlv signedData, field;
    if (!SignedDataOf(der, signedData))
        return;
    const unsigned char* p = signedData.content;
    const unsigned char* end = p + signedData.length;
    while (NextTlv(p, end, field)) {
        // Universal fields such as the version and the digest algorithms are stepped over. Only
        // the first field with this number is used; if it is absent or empty, the callback is not
        // called at all.
        if (field.cls != V_ASN1_CONTEXT_SPECIFIC || field.tag != tagNumber)
            continue;
        const unsigned char* q = field.content;
        const unsigned char* fieldEnd = q + field.length;
        Tlv element;
        while (NextTlv(q, fieldEnd, element))
            each(element);
        return;
    }
}

} // namespace

void SignedCms::ParseOtherChoices(CMS_ContentInfo* cms)
{
    const int length = i2d_CMS_ContentInfo(cms, nullptr);
    if (length <= 0) {
        GetLogger().ErrorWithOpenSslErrors("ParseCms: i2d_CMS_ContentInfo() failed.");
        ThrowCryptException(109, L"");
    }
    ByteArray der(static_cast<size_t>(length));
    // i2d moves the pointer it is given past the bytes it wrote, so it gets a separate one.
    unsigned char* out = der.data();
    i2d_CMS_ContentInfo(cms, &out);

    // The version as the message states it, not as its signers suggest.
    m_nVersion = SignedDataVersion(der);
    if (m_nVersion < 0) {
        GetLogger().Error(L"ParseCms: Unable to read the SignedData version.");
        ThrowCryptException(109, L"");
    }

    // Set by any element of the field, wanted or not. With no element m_vOcspResponses keeps what
    // it held; with plain CRLs only, it is replaced by an empty list.
    bool revocationSet = false;
    std::vector<QelOcsp2Lib::OcspResponse> responses;
    ForEachChoice(der, 1, [&](const Tlv& choice) {
        revocationSet = true;
        // A plain CRL is a universal SEQUENCE and stops here. The return skips this one choice,
        // not the rest of the field.
        if (choice.cls != V_ASN1_CONTEXT_SPECIFIC || choice.tag != 1)
            return;
        const unsigned char* p = choice.content;
        const unsigned char* end = p + choice.length;
        Tlv format, info;
        if (!NextTlv(p, end, format) || format.tag != V_ASN1_OBJECT || !NextTlv(p, end, info) ||
            info.tag != V_ASN1_SEQUENCE || info.cls != V_ASN1_UNIVERSAL)
            return;
        const unsigned char* op = format.start;
        ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &op, format.total);
        char text[64] = {0};
        if (object)
            OBJ_obj2txt(text, sizeof(text), object, 1);
        ASN1_OBJECT_free(object);
        if (std::string(text) != kOidOcspResponse)
            return;
        QelOcsp2Lib::OcspResponse response;
        try {
            // The response is the complete SEQUENCE, so its tag and length are passed along. One
            // refused with an OcspException is dropped and the others are still read.
            response.Decode(info.start, static_cast<size_t>(info.total));
            responses.push_back(response);
        } catch (const QelOcsp2Lib::OcspException&) {
            LibraryLogger().Warning(L"Parisng OCSP response failed, ignoring...");
        }
    });
    if (revocationSet)
        m_vOcspResponses = std::move(responses);

    bool certificateSet = false;
    std::vector<ByteArray> attributeCertificates;
    ForEachChoice(der, 0, [&](const Tlv& choice) {
        certificateSet = true;
        if (choice.cls != V_ASN1_CONTEXT_SPECIFIC || (choice.tag != 1 && choice.tag != 2))
            return;
        ByteArray item(choice.start, choice.start + choice.total);
        // The implicit tag [1] or [2] stands in place of the SEQUENCE tag. Putting 0x30 back, for
        // example over A2, makes the copy a certificate that decodes on its own; length and
        // contents stay the same.
        item.at(0) = 0x30;
        attributeCertificates.push_back(std::move(item));
    });
    if (certificateSet)
        m_vAttributeCertificates = std::move(attributeCertificates);
}

} // namespace QelCrypt2Lib
