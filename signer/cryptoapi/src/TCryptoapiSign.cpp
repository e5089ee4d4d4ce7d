/*
 * Builds signed CMS messages in memory: signs a buffer into a new message, adds a signer to an
 * existing one, or attaches a time-stamp token to a signer. The calls that take certificate
 * records turn them into contexts, pass these to a worker and free them afterwards. Signed and
 * unsigned attributes come from TCryptAttrEncoder, whose object has to stay alive until the system
 * call that reads its arrays has returned. Results are engine codes with 0 for success, partly
 * mapped from the system's last error.
 */
#include "platform/CryptoApiCertKey.h"
#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiSign.h"
#include "platform/LastError.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptAttrEncoder.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TPkcs7.h"

namespace {

// The engine code of a failed signature's last error; `otherwise` for the
// rest.
int SignFailureCode(uint32_t error, int otherwise) {
    // The fallback tells the operations apart: 502 when adding a signer, 501 when signing a
    // buffer. The listed errors give the same code in both.
    switch (error) {
    case 0x80090008: case 0x80091002: return 50;
    case 0x80090010: case 0x8010002A: return 3102;
    case 0x8010006C: return 3101;
    case 0x8010006E: return 12;
    default: return otherwise;
    }
}

} // namespace

namespace {

// A null content means that the message carries its own content; otherwise the message is detached
// and content is what it signs.
int AddSignerTo(TCryptoapi& api, const TCertInfo& signer, const std::string& hashOid,
                const std::vector<uint8_t>& message, const std::vector<uint8_t>* content, std::vector<uint8_t>& out,
                uint32_t options, bool addCertificate, const TSignPolicy* policy, std::vector<uint8_t>* signatureValue) {
    qelwin::PCCERT_CONTEXT context = api.GetCertContext(signer);
    if (context == nullptr)
        return 3000;
    qelwin::HCRYPTPROV provider = 0;
    qelwin::DWORD keySpec = 0;
    qelwin::BOOL callerFree = 0;
    // A failure is not final here. The message is opened without a provider, and AddSigner asks
    // for the key again and reports the mapped error.
    if (!qelwin::CryptAcquireCertificatePrivateKey(context, 0, nullptr, &provider, &keySpec, &callerFree))
        provider = 0;
    TPkcs7 pkcs7;
    int code = pkcs7.Open(message, provider, content != nullptr, content);
    if (code == 0)
        code = pkcs7.AddSigner(api, context, hashOid, options, addCertificate, policy, signatureValue);
    if (code == 0)
        code = pkcs7.GetEncoded(out);
    // The message was opened with the provider, so it is closed before the provider is released.
    pkcs7.Close();
    // Without callerFree the handle is not ours to release. The certificate context goes last,
    // since the provider was obtained through it.
    if (provider != 0 && callerFree)
        api.CryptReleaseContext(provider, 0);
    api.CertFreeCertificateContext(context);
    return code;
}

} // namespace

int TCryptoapi::AddSignerToMessage(const TCertInfo& signer, const std::string& hashOid,
                                   const std::vector<uint8_t>& message, std::vector<uint8_t>& out, uint32_t options,
                                   bool addCertificate, const TSignPolicy* policy,
                                   std::vector<uint8_t>* signatureValue) {
    return AddSignerTo(*this, signer, hashOid, message, nullptr, out, options, addCertificate, policy,
                       signatureValue);
}

// The content has to come along because a detached message does not contain it.
int TCryptoapi::AddSignerToDetachedMessage(const TCertInfo& signer, const std::string& hashOid,
                                           const std::vector<uint8_t>& message, const std::vector<uint8_t>& content,
                                           std::vector<uint8_t>& out, uint32_t options, bool addCertificate,
                                           const TSignPolicy* policy, std::vector<uint8_t>* signatureValue) {
    return AddSignerTo(*this, signer, hashOid, message, &content, out, options, addCertificate, policy,
                       signatureValue);
}

// Changes the open message in place. After a failure it may already hold the new signer, so the
// caller should not encode it; AddSignerTo skips GetEncoded in that case.
int TPkcs7::AddSigner(TCryptoapi& api, qelwin::PCCERT_CONTEXT signer, const std::string& hashOid, uint32_t options,
                      bool addCertificate, const TSignPolicy* policy, std::vector<uint8_t>* signatureValue) {
    if (!IsOpen())
        return 504;
    qelwin::HCRYPTPROV provider = 0;
    qelwin::DWORD keySpec = 0;
    qelwin::BOOL callerFree = 0;
    if (signer == nullptr || !qelwin::CryptAcquireCertificatePrivateKey(signer, 0, nullptr, &provider, &keySpec,
                                                                        &callerFree))
        return SignFailureCode(qelwin::GetLastError(), 502);
    // Each exit after this point has to call it once.
    const auto release = [&] {
        if (callerFree)
            api.CryptReleaseContext(provider, 0);
    };
    TCryptAttrEncoder attributes(api);
    if (!attributes.Build(signer, options, policy)) {
        release();
        return 31;
    }
    // The structure wants a writable, zero-terminated string, hence the copy with its own
    // terminator.
    std::vector<char> oid(hashOid.begin(), hashOid.end());
    oid.push_back('\0');
    qelwin::CMSG_SIGNER_ENCODE_INFO info{};
    info.cbSize = sizeof(info);
    info.pCertInfo = signer->pCertInfo;
    info.hCryptProv = provider;
    info.dwKeySpec = keySpec;
    info.HashAlgorithm.pszObjId = oid.data();
    info.cAuthAttr = attributes.SignedCount();
    info.rgAuthAttr = attributes.SignedAttributes();
    info.cUnauthAttr = attributes.UnsignedCount();
    info.rgUnauthAttr = attributes.UnsignedAttributes();
    qelwin::BOOL ok = qelwin::CryptMsgControl(message_, 0, qelwin::CMSG_CTRL_ADD_SIGNER, &info);
    if (ok && addCertificate) {
        qelwin::CRYPTOAPI_BLOB certificate{signer->cbCertEncoded, signer->pbCertEncoded};
        ok = qelwin::CryptMsgControl(message_, 0, qelwin::CMSG_CTRL_ADD_CERT, &certificate);
    }
    // Read before release(), whose system call could overwrite the last error.
    const uint32_t error = ok ? 0 : qelwin::GetLastError();
    release();
    if (!ok)
        return SignFailureCode(error, 502);
    if (signatureValue != nullptr) {
        // The new signer is taken to be the last one: with three signers after the call, its index
        // is 2. The check for zero keeps count - 1 from wrapping around.
        uint32_t count = 0;
        int code = GetSignerCount(count);
        if (code == 0 && count == 0)
            code = 502;
        if (code == 0)
            code = GetSignatureValue(count - 1, *signatureValue);
        return code;
    }
    return 0;
}

// The token goes into the unsigned attributes, so the existing signature stays valid. A token that
// is not a DER ContentInfo is refused with 506 before the message is opened.
int TCryptoapi::AddTimeStampToken(uint32_t signerIndex, const std::vector<uint8_t>& token,
                                  const std::vector<uint8_t>& message, std::vector<uint8_t>& out) {
    constexpr int kNotAdded = 506;
    if (!qelwin::IsDerContentInfo(token.data(), token.size()))
        return kNotAdded;
    TPkcs7 pkcs7;
    // Nothing is signed here, so no provider is needed.
    int code = pkcs7.Open(message, 0, false, nullptr);
    if (code != 0)
        return code;
    // The attribute blob takes a pointer to writable bytes, which the const token cannot give.
    std::vector<uint8_t> value = token;
    qelwin::CRYPT_ATTR_BLOB blob{static_cast<DWORD>(value.size()), value.data()};
    // The object identifier of the signature time-stamp token attribute from RFC 3161.
    char oid[] = "1.2.840.113549.1.9.16.2.14";
    const qelwin::CRYPT_ATTRIBUTE attribute{oid, 1, &blob};
    code = pkcs7.AddUnsignedAttribute(signerIndex, attribute);
    if (code == 0)
        code = pkcs7.GetEncoded(out);
    return code;
}

int TCryptoapi::SignBuffer(const TCertInfo& signer, const std::vector<TCertInfo>& certificates,
                           const std::string& hashOid, uint32_t options, const std::vector<uint8_t>& content,
                           std::vector<uint8_t>& message, const TSignPolicy* policy) {
    PCCERT_CONTEXT signerContext = GetCertContext(signer);
    if (signerContext == nullptr)
        return 3000;
    std::vector<PCCERT_CONTEXT> contexts;
    // A further certificate without a context is left out silently, while a missing signer ends
    // the call with 3000.
    for (const TCertInfo& record : certificates)
        if (PCCERT_CONTEXT context = GetCertContext(record))
            contexts.push_back(context);
    const int code = SignBufferToPKCS7DER(signerContext, contexts, hashOid, options, content, message, policy);
    for (PCCERT_CONTEXT context : contexts)
        CertFreeCertificateContext(context);
    CertFreeCertificateContext(signerContext);
    return code;
}

// The signer's own certificate gets into the message only if the list contains it. The message
// argument is written on success only.
int TCryptoapi::SignBufferToPKCS7DER(PCCERT_CONTEXT signer, const std::vector<PCCERT_CONTEXT>& certificates,
                                     const std::string& hashOid, uint32_t options,
                                     const std::vector<uint8_t>& content, std::vector<uint8_t>& message,
                                     const TSignPolicy* policy) {
    if (signer == nullptr)
        return 3000;
    // A copy, because the parameter structure needs a pointer to a non-const array.
    std::vector<PCCERT_CONTEXT> further = certificates;
    TCryptAttrEncoder attributes(*this);
    if (!attributes.Build(signer, options, policy))
        return 31;
    std::vector<char> oid(hashOid.begin(), hashOid.end());
    oid.push_back('\0');
    qelwin::CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = qelwin::kSignerEncoding;
    para.pSigningCert = signer;
    para.HashAlgorithm.pszObjId = oid.data();
    para.cMsgCert = static_cast<DWORD>(further.size());
    para.rgpMsgCert = further.empty() ? nullptr : further.data();
    para.cAuthAttr = attributes.SignedCount();
    para.rgAuthAttr = attributes.SignedAttributes();
    para.cUnauthAttr = attributes.UnsignedCount();
    para.rgUnauthAttr = attributes.UnsignedAttributes();
    const BYTE* parts[] = {content.data()};
    const DWORD lengths[] = {static_cast<DWORD>(content.size())};
    // Room for the content plus 32768 bytes of signature, certificates and attributes, so one call
    // usually does. For 1000 bytes of content the buffer has 33768.
    std::vector<uint8_t> buffer(content.size() + 32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    const BOOL detached = (options & 0x01) != 0;
    BOOL ok = qelwin::CryptSignMessage(&para, detached, 1, parts, lengths, buffer.data(), &size);
    // The failed call has put the needed length into size. The retry signs anew, as the first
    // attempt delivered nothing.
    if (!ok && qelwin::GetLastError() == 234 /* ERROR_MORE_DATA */) {
        buffer.resize(size);
        ok = qelwin::CryptSignMessage(&para, detached, 1, parts, lengths, buffer.data(), &size);
    }
    if (!ok) {
        // Taken before logging, which might change the last error.
        const uint32_t error = qelwin::GetLastError();
        TUtil::LogLastError(1, "SignBufferToPKCS7DER(): ");
        return SignFailureCode(error, 501);
    }
    // Cuts the buffer down to the bytes really written.
    buffer.resize(size);
    message = std::move(buffer);
    return 0;
}
