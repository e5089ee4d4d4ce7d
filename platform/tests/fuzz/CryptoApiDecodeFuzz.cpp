// CryptDecodeObject of every structure type, the name texts and the
// certificate context built on it, and signed messages. An input is one
// byte choosing the type (0xFF a certificate, 0xFE a message, 0xFD a
// base64 text), then the DER. Certificates and their bodies that decode are
// encoded back, and must give the bytes they came from when those were DER.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiEncode.h"
#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiStore.h"
#include "platform/CryptoApiString.h"

using namespace qelwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const LPCSTR kTypes[] = {X509_CERT_TO_BE_SIGNED, X509_NAME_VALUE, X509_NAME, X509_ALTERNATE_NAME,
                                    PKCS_UTC_TIME, RSA_CSP_PUBLICKEYBLOB, X509_OCTET_STRING, X509_CHOICE_OF_TIME,
                                    X509_AUTHORITY_KEY_ID2, X509_SEQUENCE_OF_ANY, szOID_SUBJECT_ALT_NAME2,
                                    X509_CERT, X509_CERT_REQUEST_TO_BE_SIGNED};
    // The remainder picks one of 13 types for every first byte, so the special bytes decode a
    // structure too: 0xFF is 255 % 13 = 8, X509_AUTHORITY_KEY_ID2. Adding a type shifts what
    // existing inputs select.
    const LPCSTR type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const BYTE* der = data + 1;
    const auto length = static_cast<DWORD>(size - 1);
    DWORD needed = 0;
    if (CryptDecodeObject(kSignerEncoding, type, der, length, 0, nullptr, &needed)) {
        // Rounded up to whole 8-byte units, so that the decoded structure, which may hold
        // pointers, starts aligned: 20 bytes needed give 27 / 8 = 3 units, 24 bytes. The buffer
        // has to live until the encoding below has read the structure.
        std::vector<uint64_t> out((needed + 7) / 8);
        DWORD room = needed;
        // The room offered is exactly what the size query asked for, and the second call must
        // report the same size.
        if (!CryptDecodeObject(kSignerEncoding, type, der, length, 0, out.data(), &room) || room != needed)
            std::abort();
        if (type == X509_CERT || type == X509_CERT_TO_BE_SIGNED) {
            DWORD encoded = 0;
            // A structure that decodes but cannot be sized for encoding is let through; once a
            // size is given, the encoding must succeed and fill exactly that size.
            if (CryptEncodeObject(kSignerEncoding, type, out.data(), nullptr, &encoded)) {
                std::vector<BYTE> back(encoded);
                if (!CryptEncodeObject(kSignerEncoding, type, out.data(), back.data(), &encoded) ||
                    encoded != back.size())
                    std::abort();
                // Only a whole certificate is compared with its input; a to-be-signed body just
                // has to encode. The lengths are compared first, so memcmp stays inside both
                // buffers.
                if (type == X509_CERT && (encoded != length || std::memcmp(back.data(), der, length) != 0))
                    std::abort();
            }
        }
    }
    if (data[0] == 0xFD) {
        // The copy ends in a NUL, which the raw input lacks. It matters when the input is the type
        // byte alone: length is then 0, which the Windows function takes as text up to its NUL.
        const std::string text(reinterpret_cast<const char*>(der), length);
        for (DWORD flags : {CRYPT_STRING_BASE64HEADER, CRYPT_STRING_BASE64}) {
            DWORD needed = 0;
            if (CryptStringToBinaryA(text.c_str(), length, flags, nullptr, &needed, nullptr, nullptr)) {
                std::vector<BYTE> out(needed);
                if (!CryptStringToBinaryA(text.c_str(), length, flags, out.data(), &needed, nullptr, nullptr) ||
                    needed != out.size())
                    std::abort();
            }
        }
    }
    if (type == X509_NAME) {
        const CERT_NAME_BLOB name{length, const_cast<BYTE*>(der)};
        // Fixed at 64 characters, so longer names take the truncating path. The results are not
        // looked at: these calls only have to return without a memory error.
        char text[64];
        CertNameToStrA(kSignerEncoding, &name, CERT_X500_NAME_STR, text, sizeof text);
        WCHAR wide[64];
        // The wide call counts its room in characters, not bytes, hence 64 and not sizeof wide.
        CertNameToStrW(kSignerEncoding, &name, CERT_SIMPLE_NAME_STR, wide, 64);
    }
    if (data[0] == 0xFF) {
        PCCERT_CONTEXT cert = CertCreateCertificateContext(kSignerEncoding, der, length);
        if (cert != nullptr) {
            char text[64];
            CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, sizeof text);
            CertGetNameStringA(cert, CERT_NAME_EMAIL_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, text, sizeof text);
            CertFreeCertificateContext(cert);
        }
    }
    if (data[0] == 0xFE) {
        HCRYPTMSG message = CryptMsgOpenToDecode(kSignerEncoding, 0, 0, 0, nullptr, nullptr);
        // The final flag is 1: the whole message comes in this one update.
        if (message != nullptr && CryptMsgUpdate(message, der, length, 1)) {
            DWORD count = 0;
            DWORD size = sizeof count;
            CryptMsgGetParam(message, CMSG_SIGNER_COUNT_PARAM, 0, &count, &size);
            // Goes one index past the last signer, so an index out of range is asked for as well:
            // one signer gives indexes 0 and 1. The bound of 4 keeps a message with many signers
            // from slowing the run.
            for (DWORD i = 0; i <= count && i < 4; ++i)
                for (DWORD param : {CMSG_SIGNER_INFO_PARAM, CMSG_SIGNER_CERT_INFO_PARAM, CMSG_SIGNER_AUTH_ATTR_PARAM,
                                    CMSG_SIGNER_UNAUTH_ATTR_PARAM, CMSG_ENCRYPTED_DIGEST}) {
                    DWORD needed = 0;
                    if (CryptMsgGetParam(message, param, i, nullptr, &needed)) {
                        std::vector<uint64_t> out((needed + 7) / 8);
                        CryptMsgGetParam(message, param, i, out.data(), &needed);
                    }
                }
            // Opened on the message and closed again before a signer is deleted and the message
            // itself is closed.
            HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG, kSignerEncoding, 0, 0, message);
            CertCloseStore(store, 0);
            const DWORD first = 0;
            if (count > 0 && CryptMsgControl(message, 0, CMSG_CTRL_DEL_SIGNER, &first)) {
                DWORD left = 0;
                // The size is read and written by each call, so it is set again before the next
                // one.
                size = sizeof left;
                // Deleting signer 0 must lower the count by exactly one: 3 signers leave 2.
                if (!CryptMsgGetParam(message, CMSG_SIGNER_COUNT_PARAM, 0, &left, &size) || left + 1 != count)
                    std::abort();
            }
        }
        // Outside the branch above, so that a message whose update failed is released too.
        CryptMsgClose(message);
    }
    return 0;
}
