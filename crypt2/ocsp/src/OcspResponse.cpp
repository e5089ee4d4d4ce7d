/*
 * Turns the DER of an OCSP response into plain fields and later checks the signature from the same
 * bytes. Decode drops the old model, stores the bytes and lets Parse fill the fields; no OpenSSL
 * object outlives that call except the duplicated responder certificate. GetBasicResponse and
 * Verify therefore decode the stored bytes again. Verify also relies on the status and the single
 * responses that Decode left behind, so Decode has to come first.
 */
#include "ocsp/OcspResponse.h"

#include "ocsp/OcspError.h"
#include "ocsp/OcspLogging.h"

#include <common/DerEncode.h>
#include <common/QelTsResp.h>
#include <platform/TextConv.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <utility>

namespace QelOcsp2Lib {
namespace {

struct BasicFree {
    void operator()(OCSP_BASICRESP* b) const { OCSP_BASICRESP_free(b); }
};
struct ResponseFree {
    void operator()(OCSP_RESPONSE* r) const { OCSP_RESPONSE_free(r); }
};

// Prints the name through a memory BIO. The result is empty when no BIO can be made or the name
// has no entries, and Parse turns an empty text into 137.
std::wstring NameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    std::wstring out;
    if (bio && X509_NAME_print_ex(bio, name, 0, 0) >= 0) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // The BIO's buffer has no terminating zero and dies with the BIO, so it is copied by
        // length before the free.
        out = qelwin::Utf8ToWideLossy(std::string(data, static_cast<size_t>(n)));
    }
    BIO_free(bio);
    return out;
}

} // namespace

OcspResponse::OcspResponse() : m_logger(OcspLogDomain(), L"OcspResponse") {}

OcspResponse::OcspResponse(const OcspResponse& other)
    : m_aResponse(other.m_aResponse), m_logger(other.m_logger), m_nVersion(other.m_nVersion),
      m_dtProducedAt(other.m_dtProducedAt), m_nSignatureNid(other.m_nSignatureNid), m_eStatus(other.m_eStatus),
      m_wszResponderName(other.m_wszResponderName), m_aResponderKeyHash(other.m_aResponderKeyHash),
      m_vSingleResponses(other.m_vSingleResponses)
{
    if (other.m_pResponderCert)
        m_pResponderCert.reset(new OcspCertificate(*other.m_pResponderCert));
}

// The copy is complete before any member changes, so an exception while copying leaves this object
// intact. The logger stays, as each instance is bound to the same domain.
OcspResponse& OcspResponse::operator=(const OcspResponse& other)
{
    if (this != &other) {
        OcspResponse copy(other);
        m_aResponse.swap(copy.m_aResponse);
        m_nVersion = copy.m_nVersion;
        m_dtProducedAt = copy.m_dtProducedAt;
        m_nSignatureNid = copy.m_nSignatureNid;
        m_eStatus = copy.m_eStatus;
        m_wszResponderName.swap(copy.m_wszResponderName);
        m_aResponderKeyHash.swap(copy.m_aResponderKeyHash);
        m_vSingleResponses.swap(copy.m_vSingleResponses);
        m_pResponderCert.swap(copy.m_pResponderCert);
    }
    return *this;
}

OcspResponse::~OcspResponse() = default;

void OcspResponse::Reset()
{
    m_aResponse.clear();
    m_nVersion = 0;
    m_dtProducedAt = 0;
    m_nSignatureNid = 0;
    m_eStatus = 0;
    m_wszResponderName.clear();
    m_aResponderKeyHash.clear();
    m_vSingleResponses.clear();
    m_pResponderCert.reset();
}

void OcspResponse::Decode(const std::vector<unsigned char>& data)
{
    // An empty vector may return a null data(), so it fails with 107 or 113 depending on the
    // standard library.
    Decode(data.data(), data.size());
}

void OcspResponse::Decode(const unsigned char* data, size_t size)
{
    if (!data)
        FailOcsp(m_logger, "Decode: pResponse=NULL", 107);
    if (size == 0)
        FailOcsp(m_logger, "Decode: nSize=0", 113);
    // The argument checks above run first, so a refused argument keeps the old model. From here on
    // it is gone, whatever the outcome. The input must not point into m_aResponse, which is
    // cleared before it is refilled.
    Reset();
    m_aResponse.assign(data, data + size);
    // d2i moves the pointer it is given, so it gets a copy.
    const unsigned char* p = data;
    std::unique_ptr<OCSP_RESPONSE, ResponseFree> response(d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(size)));
    if (!response)
        FailOcsp(m_logger, "Decode: Error d2i_OCSP_RESPONSE", 116);
    Parse(response.get());
}

// Fills the model from a decoded response. The pointers obtained through the get0 calls belong to
// `basic` and are valid while it lives; what the model keeps is copied out of them.
void OcspResponse::Parse(OCSP_RESPONSE* response)
{
    if (!response)
        FailOcsp(m_logger, "Parse: pResp is NULL", 102, L"pResp=NULL");
    m_eStatus = OCSP_response_status(response);
    // An error status such as tryLater (3) comes without a basic response. That is a valid answer:
    // the status stays readable through GetStatus, the other fields stay empty, and Verify refuses
    // it with 115.
    if (m_eStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return;
    std::unique_ptr<OCSP_BASICRESP, BasicFree> basic(OCSP_response_get1_basic(response));
    if (!basic)
        FailOcsp(m_logger, "Parse: Error OCSP_response_get1_basic", 116);
    const ASN1_GENERALIZEDTIME* producedAt = OCSP_resp_get0_produced_at(basic.get());
    if (!producedAt)
        FailOcsp(m_logger, "Parse: Bad producedAt", 137, L"pRespData->producetAt=NULL");
    m_dtProducedAt = Asn1TimeToTime(producedAt);
    // The version is not exposed: a basic response carries only v1 (0).
    m_nVersion = 0;
    const X509_ALGOR* algorithm = OCSP_resp_get0_tbs_sigalg(basic.get());
    const ASN1_OBJECT* object = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    // OBJ_obj2nid returns 0 for an OID it does not know, so one test covers both a missing and an
    // unknown algorithm.
    m_nSignatureNid = object ? OBJ_obj2nid(object) : 0;
    if (m_nSignatureNid == 0)
        FailOcsp(m_logger, "Parse: Parsing signature algorithm failed.", 109);
    const ASN1_OCTET_STRING* keyHash = nullptr;
    const X509_NAME* name = nullptr;
    if (!OCSP_resp_get0_id(basic.get(), &keyHash, &name))
        FailOcsp(m_logger, "Parse: Bad responderId", 137, L"pRespData->responderId=NULL");
    const STACK_OF(X509)* carried = OCSP_resp_get0_certs(basic.get());
    const X509* responder = nullptr;
    // The responder is given either by name or by key hash, and the pointer for the other form is
    // null. Either way the first carried certificate that matches becomes the responder
    // certificate.
    if (name) {
        const std::wstring text = NameText(name);
        if (text.empty())
            FailOcsp(m_logger, "Parse: Error OCSP_RESPID_NAME", 137);
        m_wszResponderName += text;
        // sk_X509_num gives -1 for a null stack, so a response without certificates skips the
        // loop.
        for (int i = 0; i < sk_X509_num(carried) && !responder; ++i)
            if (X509_NAME_cmp(X509_get_subject_name(sk_X509_value(carried, i)), name) == 0)
                responder = sk_X509_value(carried, i);
    } else {
        // The stored value is the DER of the OCTET STRING, not the bare hash: a 20-byte SHA-1 hash
        // becomes 22 bytes, starting with 04 14.
        std::vector<unsigned char> keyHashDer = qelstd::DerEncode(keyHash, i2d_ASN1_OCTET_STRING);
        if (keyHashDer.empty())
            FailOcsp(m_logger, "Parse: Error OCSP_RESPID_KEY", 137);
        m_aResponderKeyHash = std::move(keyHashDer);
        // The memcmp below reads 20 bytes from the hash, so a shorter one has to be refused before
        // the loop.
        if (ASN1_STRING_length(keyHash) != SHA_DIGEST_LENGTH)
            FailOcsp(m_logger, "Parse: Incorrect length of responder's key hash", 137);
        for (int i = 0; i < sk_X509_num(carried) && !responder; ++i) {
            unsigned char digest[SHA_DIGEST_LENGTH];
            // X509_pubkey_digest hashes the content of the public key BIT STRING without tag and
            // length, which is how OCSP defines the responder's key hash.
            if (X509_pubkey_digest(sk_X509_value(carried, i), EVP_sha1(), digest, nullptr) &&
                std::memcmp(digest, ASN1_STRING_get0_data(keyHash), SHA_DIGEST_LENGTH) == 0)
                responder = sk_X509_value(carried, i);
        }
    }
    // Finding no match is no error here; the responder certificate just stays null.
    if (responder)
        m_pResponderCert.reset(new OcspCertificate(responder));
    const int count = OCSP_resp_count(basic.get());
    for (int i = 0; i < count; ++i) {
        OCSP_SINGLERESP* single = OCSP_resp_get0(basic.get(), i);
        if (!single)
            FailOcsp(m_logger, "Parse: Error OCSP_resp_get0", 137);
        // The first entry that does not parse ends Decode with its exception.
        m_vSingleResponses.push_back(OcspSingleResponse(single));
    }
}

std::string OcspResponse::GetStatusText() const
{
    return OCSP_response_status_str(m_eStatus);
}

// Decodes the stored bytes and encodes the inner basic response alone. Without stored bytes the
// result is empty; a response that carries no basic part, such as one with an error status, fails
// with 111.
std::vector<unsigned char> OcspResponse::GetBasicResponse() const
{
    if (m_aResponse.empty())
        return {};
    const unsigned char* p = m_aResponse.data();
    std::unique_ptr<OCSP_RESPONSE, ResponseFree> response(
        d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(m_aResponse.size())));
    if (!response)
        FailOcsp(m_logger, "GetBasicResponse: Error d2i_OCSP_RESPONSE", 111);
    std::unique_ptr<OCSP_BASICRESP, BasicFree> basic(OCSP_response_get1_basic(response.get()));
    if (!basic)
        FailOcsp(m_logger, "GetBasicResponse: Error OCSP_response_get1_basic", 111);
    // The first call just measures; the second writes into a buffer of that size and moves `q`, so
    // the vector itself is what gets returned.
    const int length = i2d_OCSP_BASICRESP(basic.get(), nullptr);
    if (length <= 0)
        FailOcsp(m_logger, "GetBasicResponse: Error i2d_OCSP_BASICRESP(nLen<=0)", 110);
    std::vector<unsigned char> out(static_cast<size_t>(length));
    unsigned char* q = out.data();
    if (i2d_OCSP_BASICRESP(basic.get(), &q) != length)
        FailOcsp(m_logger, "GetBasicResponse: Error i2d_OCSP_BASICRESP", 110);
    return out;
}

void OcspResponse::Verify(const std::vector<OcspCertificate>& caCertificates) const
{
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"Verify OCSP response...");
    // Status 0 is also what a fresh or reset object holds, so passing this test does not show that
    // anything was decoded; the two emptiness checks below catch that case.
    if (m_eStatus != 0)
        FailOcsp(m_logger, "Verify: m_eStatus!=ocspRespStatusSuccessful", 115);
    if (m_aResponse.empty())
        FailOcsp(m_logger, "Verify: m_aResponse is empty", 107);
    if (m_vSingleResponses.empty())
        FailOcsp(m_logger, "Verify: m_vSingleResponses is empty", 107);
    // FailOcsp leaves by exception, so the destructor is what releases the store and the decoded
    // response. Both free functions accept null.
    struct Owned {
        X509_STORE* store = nullptr;
        OCSP_BASICRESP* basic = nullptr;
        ~Owned()
        {
            X509_STORE_free(store);
            OCSP_BASICRESP_free(basic);
        }
    } owned;
    // OCSP_NOVERIFY checks the signature but builds no chain for the signer. With CA certificates
    // the flag is dropped and the chain has to end in the store.
    unsigned long flags = OCSP_NOVERIFY;
    if (!caCertificates.empty()) {
        flags = 0;
        owned.store = X509_STORE_new();
        if (!owned.store)
            FailOcspWithOpenSsl(m_logger, "Verify: Error X509_STORE_new", 101, L"pCACertsX509Store=NULL");
        for (const OcspCertificate& ca : caCertificates) {
            if (!ca.GetX509())
                FailOcsp(m_logger, "Verify: CA certificate is NULL.", 101, L"pCACertX509=NULL");
            // An empty queue makes sure that the reason read next comes from this add. A CA listed
            // twice may be reported as already present, which is accepted.
            ERR_clear_error();
            if (!X509_STORE_add_cert(owned.store, ca.GetX509()) &&
                ERR_GET_REASON(ERR_peek_last_error()) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
                FailOcspWithOpenSsl(m_logger, "Verify: Error X509_STORE_add_cert", 101);
            ERR_clear_error();
            if (m_logger.IsDebugEnabled()) {
                char line[512];
                X509_NAME_oneline(X509_get_subject_name(ca.GetX509()), line, sizeof line);
                // ASN1_INTEGER_get gives -1 for a serial too large for a long, so long serials
                // show as -1 in this log line.
                m_logger.DebugF(L"certificate CA: SN=%li '%ls'", ASN1_INTEGER_get(X509_get0_serialNumber(ca.GetX509())),
                                qelwin::Utf8ToWideLossy(line).c_str());
            }
        }
    }
    const std::vector<unsigned char> der = GetBasicResponse();
    if (der.empty())
        FailOcsp(m_logger, "Verify: GetBasicResponse() is empty", 101);
    const unsigned char* p = der.data();
    owned.basic = d2i_OCSP_BASICRESP(nullptr, &p, static_cast<long>(der.size()));
    if (!owned.basic)
        FailOcsp(m_logger, "Verify: Error d2i_OCSP_BASICRESP", 111);
    // No extra certificates are passed, so the signer has to be among those carried in the
    // response; if it is not, the result is 118.
    if (OCSP_basic_verify(owned.basic, nullptr, owned.store, flags) <= 0) {
        // The reason has to be read before the failure helper empties the queue: 117 means the
        // signature itself is wrong, 118 any other cause such as an untrusted chain.
        const int code = ERR_GET_REASON(ERR_peek_last_error()) == OCSP_R_SIGNATURE_FAILURE ? 117 : 118;
        FailOcspWithOpenSsl(m_logger, "Verify: Error OCSP_basic_verify", code);
    }
    for (const OcspSingleResponse& single : m_vSingleResponses)
        single.CheckValidity(300);
}

} // namespace QelOcsp2Lib
