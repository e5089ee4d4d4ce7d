/*
 * Looks up certificates for a card by posting digests of its RSA public keys to a service as an
 * XML document. Send checks the input, has RequestDocument build the document, hands it to a
 * PostRequest and wraps the response in a GetCert4CardAnswer. For each key, KeyDigest hashes the
 * DER that RsaPublicKeyDer makes, so the digests depend on that exact encoding. OpenSSL trouble
 * leaves as a LibraryError, and a failed transfer is logged with some lines left out and then
 * rethrown as one.
 */
#include "certmgr/GetCert4CardRequest.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/PostRequest.h"
#include "certmgr/TextConversions.h"
#include "certmgr/Xml.h"

#include "common/LoggedUrl.h"
#include "common/QelLog.h"
#include "platform/RsaPublicKeyFromParts.h"

#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace QelCertMgrc {

namespace {

// Lets unique_ptr release an OpenSSL object with that library's own free function, so the throwing
// exits below need no cleanup code.
template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* p) const { Free(p); }
};

[[noreturn]] void EncodingFailed()
{
    throw Exceptions::LibraryError(0, std::wstring(), L"openssl", L"i2d_RSAPublicKey", std::wstring());
}

// DER of the PKCS #1 RSAPublicKey holding only the two numbers.
std::vector<unsigned char> RsaPublicKeyDer(const RSAPublicKey& key)
{
    const auto& n = key.Modulus.GetValue();
    const auto& e = key.PublicExponent.GetValue();
    std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY, EVP_PKEY_free>> pkey(
        qelwin::RsaPublicKeyFromParts(n.data(), n.size(), e.data(), e.size()));
    if (!pkey)
        EncodingFailed();
    // For an RSA key "type-specific" selects the bare PKCS #1 structure. A SubjectPublicKeyInfo
    // wrapper would add bytes and so change each digest sent.
    std::unique_ptr<OSSL_ENCODER_CTX, Freeing<OSSL_ENCODER_CTX, OSSL_ENCODER_CTX_free>> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(pkey.get(), EVP_PKEY_PUBLIC_KEY, "DER", "type-specific", nullptr));
    unsigned char* der = nullptr;
    size_t length = 0;
    // OpenSSL can return a context that holds no encoder at all, so a non-null pointer is not
    // enough and the count is checked too.
    if (!encoder || OSSL_ENCODER_CTX_get_num_encoders(encoder.get()) == 0 ||
        OSSL_ENCODER_to_data(encoder.get(), &der, &length) != 1 || !der)
        EncodingFailed();
    // The buffer was allocated by OpenSSL because der was null on entry, so it is copied and then
    // given back with OPENSSL_free.
    std::vector<unsigned char> encoded(der, der + length);
    OPENSSL_free(der);
    return encoded;
}

// SHA-1 over the key's DER, as hex text. The key name, size or certificate plays no part, so equal
// modulus and exponent give equal digests.
std::string KeyDigest(const RSAPublicKey& key)
{
    const std::vector<unsigned char> der = RsaPublicKeyDer(key);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        EncodingFailed();
    return ToHexString(digest, length);
}

// The transfer log as the log shows it: without the lines that carry
// credentials (a service address with a user and password in it).
std::string LoggedTransfer(const std::string& text)
{
    std::string logged;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The newline stays with its line, and a last line without one runs to the end of the
        // text. From "A\nAuthorization: x\nB" the result is "A\nB".
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        std::string lower = line;
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast to unsigned char.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("authorization:") == std::string::npos && lower.find("auth using") == std::string::npos)
            logged += line;
        start = end;
    }
    return logged;
}

std::wstring Wide(const std::string& text)
{
    const std::wstring utf8 = MultiByte2WideChar(text, "UTF-8");
    // An empty result for non-empty input is taken as a failed UTF-8 conversion. ISO-8859-1 gives
    // every byte a character, so the error text is not lost.
    return utf8.empty() && !text.empty() ? MultiByte2WideChar(text, "ISO-8859-1") : utf8;
}

// Needs at least one key, which Send has checked. A null key pointer ends the request rather than
// being skipped.
std::string RequestDocument(const GetCert4CardRequest& request)
{
    Xml::Document document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!document)
        throw Xml::Exception("Xml node creation failed");
    Xml::NodeIterator node("Qel", nullptr);
    // From here the document owns the tree. The iterators only point into it, so they may go out
    // of scope or be reassigned freely.
    xmlDocSetRootElement(document.get(), node.Get());
    node = Xml::NodeIterator("Request", node.Get());
    node.SetAttribute("product_version", "9.0");
    node.SetAttribute("product_name", "Certification Authority");
    xmlNode* requestElement = node.Get();
    Xml::NodeIterator type("Type", Xml::NodeIterator("Header", requestElement).Get());
    type.SetAttribute("version", "1");
    type.SetContent("getcert4card");
    Xml::NodeIterator body("Body", requestElement);
    Xml::NodeIterator digests("Digests", body.Get());
    // Has to agree with the hash that KeyDigest computes.
    digests.SetAttribute("algorithm", "1.3.14.3.2.26");
    std::string text;
    // A SHA-1 digest has 20 bytes, so 40 hex digits and a newline make 41 characters. Three keys
    // reserve 123.
    text.reserve(41 * request.keys.size());
    for (const RSAPublicKey* key : request.keys) {
        if (!key)
            throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
        text += KeyDigest(*key);
        text += '\n';
    }
    // Drops the newline after the last digest. On an empty string this would be undefined, which
    // is why Send refuses an empty key list first.
    text.pop_back();
    digests.SetContent(text);
    Xml::NodeIterator validity("CertificateValidity", body.Get());
    validity.SetContent(request.validOnly ? "OK" : "All");
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(document.get(), &dumped, &size, 0);
    const Xml::String serialised(dumped);
    if (!serialised || size < 0)
        throw Xml::Exception("Xml node creation failed");
    return std::string(reinterpret_cast<const char*>(serialised.get()), static_cast<size_t>(size));
}

} // namespace

GetCert4CardAnswer GetCert4CardRequest::Send() const
{
    if (keys.empty())
        throw Exceptions::InvalidOperation(0, L"No public keys to send");
    if (url.empty())
        throw Exceptions::InvalidOperation(0, L"URL is empty");
    const std::string document = RequestDocument(*this);
    // Declared outside the try block so that the handler can still read its error text. It is null
    // there when the constructor itself threw.
    std::unique_ptr<PostRequest> post;
    try {
        post = std::make_unique<PostRequest>();
        post->SetUrl(url);
        post->SetCancel(cancelled);
        post->SetPostData(reinterpret_cast<const unsigned char*>(document.data()), document.size());
        post->Send();
    } catch (const PostRequest::Exception& e) {
        // The transfer log (headers and all, up to its bound) is for the
        // log; the error says what failed.
        QelLog::LogError() << "GetCert4CardRequest::Send: " << LoggedTransfer(e.what());
        throw Exceptions::LibraryError(0, std::wstring(), L"Curl", L"sending",
                                       Wide(e.GetStep() + "\nCURL code:" + std::to_string(e.GetCode()) +
                                            "\nError data: " + qelstd::LoggedText(post ? post->GetErrorText() : "")));
    }
    // Reached only after status 200, because PostRequest::Send throws on any other.
    return GetCert4CardAnswer(post->GetResponse());
}

} // namespace QelCertMgrc
