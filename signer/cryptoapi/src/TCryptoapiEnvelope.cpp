#include <cstring>

#include "platform/CryptoApiEnvelope.h"
#include "platform/CryptoApiStore.h"
#include "platform/LastError.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr char kRc2Oid[] = "1.2.840.113549.3.2";

// The engine code of a failed decryption's last error.
int DecryptFailureCode(uint32_t error) {
    switch (error) {
    case 0x80093000: case 0x80070057: return 2002;
    case 0x80090003: return 2000;
    case 0x80090008: return 2004;
    case 0x8009200A: return 2003;
    case 0x8009200C: return 2005;
    case 0x80093102: case 0x8009310B: return 32;
    case 0x80090010: case 0x8010002A: return 3102;
    case 0x8010006C: return 3101;
    case 0x8010006E: return 12;
    default: return 2000;
    }
}

} // namespace

int TCryptoapi::EncryptForRecipient(const std::string& algorithmOid, const TCertInfo& recipient,
                                    const std::vector<uint8_t>& content, std::vector<uint8_t>& message) {
    PCCERT_CONTEXT context = GetCertContext(recipient);
    if (context == nullptr)
        return 3000;
    const int code = EncryptMessage(algorithmOid, context, content, message);
    CertFreeCertificateContext(context);
    return code;
}

int TCryptoapi::EncryptMessage(const std::string& algorithmOid, PCCERT_CONTEXT recipient,
                               const std::vector<uint8_t>& content, std::vector<uint8_t>& message) {
    constexpr int kEncryptionFailed = 3030;
    if (recipient == nullptr)
        return kEncryptionFailed;
    std::vector<char> oid(algorithmOid.begin(), algorithmOid.end());
    oid.push_back('\0');
    qelwin::CMSG_RC2_AUX_INFO rc2{sizeof(qelwin::CMSG_RC2_AUX_INFO), rc2KeyBits_};
    qelwin::CRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgEncodingType = qelwin::kSignerEncoding;
    para.ContentEncryptionAlgorithm.pszObjId = oid.data();
    if (algorithmOid == kRc2Oid && rc2KeyBits_ != 0)
        para.pvEncryptionAuxInfo = &rc2;
    const PCCERT_CONTEXT recipients[] = {recipient};
    DWORD size = 0;
    if (!qelwin::CryptEncryptMessage(&para, 1, recipients, content.data(), static_cast<DWORD>(content.size()),
                                     nullptr, &size))
        return kEncryptionFailed;
    std::vector<uint8_t> buffer(size);
    if (!qelwin::CryptEncryptMessage(&para, 1, recipients, content.data(), static_cast<DWORD>(content.size()),
                                     buffer.data(), &size))
        return kEncryptionFailed;
    buffer.resize(size);
    message = std::move(buffer);
    return 0;
}

int TCryptoapi::DecryptWithPersonalStore(const std::vector<uint8_t>& message, std::vector<uint8_t>& content) {
    HCERTSTORE store = OpenSystemStore(u"MY");
    if (store == nullptr)
        return 4000;
    const int code = DecryptMessage(store, message, content);
    qelwin::CertCloseStore(store, 0);
    return code;
}

int TCryptoapi::DecryptWithCertificates(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message,
                                        std::vector<uint8_t>& content) {
    if (records.empty())
        return 2005;
    HCERTSTORE store = CreateMemoryStore(records);
    if (store == nullptr)
        return 4002;
    const int code = DecryptMessage(store, message, content);
    qelwin::CertCloseStore(store, 0);
    return code;
}

int TCryptoapi::DecryptMessage(HCERTSTORE store, const std::vector<uint8_t>& message, std::vector<uint8_t>& content) {
    qelwin::CRYPT_DECRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgAndCertEncodingType = qelwin::kSignerEncoding;
    para.cMsgCertStore = 1;
    para.rghMsgCertStore = &store;
    DWORD size = 0;
    bool ok = qelwin::CryptDecryptMessage(&para, message.data(), static_cast<DWORD>(message.size()), nullptr, &size,
                                          nullptr) != 0;
    std::vector<uint8_t> buffer;
    if (ok) {
        buffer.resize(size);
        ok = qelwin::CryptDecryptMessage(&para, message.data(), static_cast<DWORD>(message.size()), buffer.data(),
                                         &size, nullptr) != 0;
    }
    if (!ok) {
        const uint32_t error = qelwin::GetLastError();
        TUtil::LogLastError(1, "DecryptMessage(): ");
        return DecryptFailureCode(error);
    }
    buffer.resize(size);
    content = std::move(buffer);
    return 0;
}
