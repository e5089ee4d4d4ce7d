/*
 * Makes time-stamp tokens signed with the test PKI's TSA key in two ways: by running the `openssl
 * ts` command, which stamps the current time, or in process with OpenSSL's responder at a time the
 * caller chooses. The in-process way goes through RespondAt, which turns a DER request into a
 * response. MakeTimeStampTokenAt builds that request itself and takes the token out of the
 * response, while LocalTspClient passes on the request it is given and returns the whole response.
 * A token or response that cannot be made surfaces as std::runtime_error.
 */
#include "TimeStampTokens.h"

#include "TestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ts.h>

#include <memory>
#include <stdexcept>

namespace Crypt2Test {

std::string MakeTimeStampToken(const std::string& data, const std::string& digest)
{
    TempDir dir;
    WriteFile(dir.File("data"), data);
    WriteFile(dir.File("serial"), "01\n");
    const std::string chain = PkiFile("chain/");
    int status = 0;
    // The command changes into the chain folder because ts.cnf, tsa.pem, tsa.key and inter.pem are
    // given as relative names. `-cert` asks for the signer's certificate inside the token, and
    // `-token_out` writes the bare token without the response around it. Both steps send stderr to
    // stdout, so `said` can explain a failure of either.
    const std::string said = RunCommand(
        "cd " + chain + " && openssl ts -query -data " + dir.File("data") + " -" + digest + " -cert -out " +
            dir.File("q.tsq") + " 2>&1 && TSA_SERIAL=" + dir.File("serial") +
            " openssl ts -reply -config ts.cnf -queryfile " + dir.File("q.tsq") +
            " -signer tsa.pem -inkey tsa.key -chain inter.pem -token_out -out " + dir.File("token.der") + " 2>&1",
        &status);
    if (status != 0)
        throw std::runtime_error("openssl ts failed: " + said);
    return ReadFile(dir.File("token.der"));
}

namespace {

// The deleter type is a plain function pointer, so the function must be passed to the constructor
// as well; the template argument only fixes the type.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype(Free)>;

// `data` is the pointer registered with TS_RESP_CTX_set_time_cb and must point to an int64_t.
// Returning 1 reports success; 0 would make the response fail.
int FixedTime(TS_RESP_CTX*, void* data, long* sec, long* usec)
{
    *sec = static_cast<long>(*static_cast<const int64_t*>(data));
    *usec = 0;
    return 1;
}

void FreeCertificateList(STACK_OF(X509) * list)
{
    // Frees the list but not its certificates: `inter` in RespondAt has its own owner, and
    // sk_X509_pop_free would release it a second time.
    sk_X509_free(list);
}

X509* ReadCertificate(const std::string& path)
{
    // The result is null both when the file cannot be opened and when it holds no PEM certificate;
    // RespondAt checks for either with one test.
    Owned<BIO, BIO_free_all> in(BIO_new_file(path.c_str(), "r"), BIO_free_all);
    return in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
}

} // namespace

namespace {

// The TSA's response to a DER request, generated at `genTime`; the
// caller frees it. Null when none can be made.
TS_RESP* RespondAt(const std::string& requestDer, int64_t genTime)
{
    const std::string chain = PkiFile("chain/");
    Owned<X509, X509_free> signer(ReadCertificate(chain + "tsa.pem"), X509_free);
    Owned<X509, X509_free> inter(ReadCertificate(chain + "inter.pem"), X509_free);
    Owned<BIO, BIO_free_all> keyFile(BIO_new_file((chain + "tsa.key").c_str(), "r"), BIO_free_all);
    Owned<EVP_PKEY, EVP_PKEY_free> key(keyFile ? PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr)
                                               : nullptr,
                                       EVP_PKEY_free);
    if (!signer || !inter || !key)
        throw std::runtime_error("TSA files of the test PKI missing");
    Owned<TS_RESP_CTX, TS_RESP_CTX_free> context(TS_RESP_CTX_new(), TS_RESP_CTX_free);
    Owned<ASN1_OBJECT, ASN1_OBJECT_free> policy(OBJ_txt2obj("1.3.6.1.4.1.58213.9.1", 1), ASN1_OBJECT_free);
    TS_RESP_CTX_set_signer_cert(context.get(), signer.get());
    TS_RESP_CTX_set_signer_key(context.get(), key.get());
    TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256());
    Owned<STACK_OF(X509), FreeCertificateList> certs(sk_X509_new_null(), FreeCertificateList);
    sk_X509_push(certs.get(), inter.get());
    TS_RESP_CTX_set_certs(context.get(), certs.get());
    TS_RESP_CTX_set_def_policy(context.get(), policy.get());
    // A request whose imprint uses a digest outside this list is answered with a rejection that
    // has no token in it.
    for (const EVP_MD* md : {EVP_sha1(), EVP_sha224(), EVP_sha256(), EVP_sha384(), EVP_sha512()})
        TS_RESP_CTX_add_md(context.get(), md);
    // The context keeps the address of the parameter, which is enough because the callback runs
    // inside TS_RESP_create_response, before this function returns.
    TS_RESP_CTX_set_time_cb(context.get(), FixedTime, &genTime);
    Owned<ASN1_INTEGER, ASN1_INTEGER_free> serial(ASN1_INTEGER_new(), ASN1_INTEGER_free);
    // The mask keeps the low 31 bits, so the serial is never negative: 1700000000 stays as it is,
    // 2147483648 becomes 0. Equal times give equal serials.
    ASN1_INTEGER_set_int64(serial.get(), genTime & 0x7fffffff);
    // OpenSSL frees the integer the callback returns, so it gets a duplicate and `serial` keeps
    // the original.
    TS_RESP_CTX_set_serial_cb(
        context.get(), [](TS_RESP_CTX*, void* d) { return ASN1_INTEGER_dup(static_cast<ASN1_INTEGER*>(d)); },
        serial.get());
    Owned<BIO, BIO_free_all> request(BIO_new_mem_buf(requestDer.data(), static_cast<int>(requestDer.size())),
                                     BIO_free_all);
    return TS_RESP_create_response(context.get(), request.get());
}

template <typename Write, typename Object> std::string DerOf(Write write, Object* object, const char* what)
{
    // With a null pointer to start from, the i2d function allocates the buffer itself, which is
    // why it is released with OPENSSL_free. A null object takes the same error path as a failed
    // encoding.
    unsigned char* der = nullptr;
    const int size = object ? write(object, &der) : -1;
    if (size <= 0)
        throw std::runtime_error(what);
    std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return out;
}

} // namespace

std::string MakeTimeStampTokenAt(const std::string& data, int64_t genTime, const std::string& digest)
{
    const EVP_MD* md = EVP_get_digestbyname(digest.c_str());
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashSize = 0;
    if (!md || !EVP_Digest(data.data(), data.size(), hash, &hashSize, md, nullptr))
        throw std::runtime_error("no digest " + digest);
    // The request: imprint and certReq.
    Owned<TS_REQ, TS_REQ_free> request(TS_REQ_new(), TS_REQ_free);
    Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new(), TS_MSG_IMPRINT_free);
    Owned<X509_ALGOR, X509_ALGOR_free> algorithm(X509_ALGOR_new(), X509_ALGOR_free);
    // set0 hands the object over to `algorithm`; OBJ_nid2obj returns an entry of OpenSSL's static
    // table, so freeing `algorithm` later does it no harm. The TS setters below copy their
    // arguments, so each Owned still frees its own.
    X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_NULL, nullptr);
    TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get());
    TS_MSG_IMPRINT_set_msg(imprint.get(), hash, static_cast<int>(hashSize));
    TS_REQ_set_version(request.get(), 1);
    TS_REQ_set_msg_imprint(request.get(), imprint.get());
    // Without certReq the responder would leave the certificates out of the token.
    TS_REQ_set_cert_req(request.get(), 1);
    Owned<TS_RESP, TS_RESP_free> response(RespondAt(DerOf(i2d_TS_REQ, request.get(), "no request"), genTime),
                                          TS_RESP_free);
    // TS_RESP_get_token returns a pointer into the response, so the response has to live until the
    // token is encoded.
    return DerOf(i2d_PKCS7, response ? TS_RESP_get_token(response.get()) : nullptr, "no time-stamp token made");
}

LocalTspClient::LocalTspClient(int64_t genTime) : m_genTime(genTime) {}

void LocalTspClient::GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request)
{
    // Counted before anything can throw, so failed attempts are included.
    ++m_requests;
    m_lastRequest.assign(request.begin(), request.end());
    if (wrongImprint) {
        // The first byte of the hashed message inside messageImprint.
        const QelCrypt2Lib::ByteArray der(request.begin(), request.end());
        // A request holds its version at index 0 and messageImprint at 1; the imprint holds the
        // algorithm at 0 and the hash at 1. Flipping a bit before the response is made gives a
        // correctly signed token over the wrong hash, unlike `brokenSignature`, which alters the
        // finished reply.
        const DerElement tsq = DerChildren(der, DerWhole(der)).at(0);
        const DerElement imprint = DerChildren(der, tsq).at(1);
        const DerElement hashed = DerChildren(der, imprint).at(1);
        m_lastRequest[hashed.content] = static_cast<char>(m_lastRequest[hashed.content] ^ 0x01);
    }
    Owned<TS_RESP, TS_RESP_free> response(RespondAt(m_lastRequest, m_genTime), TS_RESP_free);
    const std::string der = DerOf(i2d_TS_RESP, response.get(), "no time-stamp response made");
    reply.assign(der.begin(), der.end());
    // The token's signer info ends with its signature value (it has no
    // unsigned attributes), and the token ends the response.
    if (brokenSignature)
        reply.back() ^= 0x01;
}

} // namespace Crypt2Test
