// One PKCS#7 (CMS) signed message opened for decoding: its encoding,
// content, signers with their signatures, algorithms, signing times,
// unsigned attributes and certificates; a signer can be removed. Every
// operation returns an engine code (0 success; 2 out of memory, 504 no
// message or it cannot be read, 505 a signer value cannot be read, 507 the
// signer cannot be removed, 1023 no such signer, 1024 algorithm not
// supported, 32 ASN.1 decoding error, 503 another decoding failure, 30 a
// detached message without its content).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiStore.h"
#include "signer/TCertInfo.h"
#include "signer/TCryptProvider.h"

class TCryptoapi;

struct TSignPolicy;

class TPkcs7 {
public:
    TPkcs7() = default;
    virtual ~TPkcs7();
    TPkcs7(const TPkcs7&) = delete;
    TPkcs7& operator=(const TPkcs7&) = delete;

    // A SHA-2 message the provider cannot digest is opened a second time
    // with a provider that can.
    int Open(const std::vector<uint8_t>& message, qelwin::HCRYPTPROV provider, bool detached,
             const std::vector<uint8_t>* content);
    bool IsOpen() const { return message_ != nullptr; }
    void Close();
    bool AcquireProvider(const TCryptProvider& provider);
    void ReleaseProvider();
    bool GetOwnProvider(TCryptProvider& provider) const;

    int GetEncoded(std::vector<uint8_t>& bytes) const;
    int GetContent(std::vector<uint8_t>& bytes) const;
    int IsDetached(bool& detached) const;
    int GetSignerCount(uint32_t& count) const;
    int GetSignatureValue(uint32_t index, std::vector<uint8_t>& bytes) const;
    int FindSignerBySignature(const std::vector<uint8_t>& signature, uint32_t& index) const;
    int GetSignerHashAlgorithmOid(uint32_t index, std::string& oid) const;
    int GetSignerSignatureAlgorithmOid(uint32_t index, std::string& oid) const;
    // The signing-time attribute as a UTC FILETIME.
    int GetSigningTime(uint32_t index, uint64_t& fileTime) const;
    int GetUnsignedAttribute(uint32_t index, const std::string& oid, std::vector<uint8_t>& bytes) const;
    int GetTimeStampToken(uint32_t index, std::vector<uint8_t>& bytes) const;
    // Records of the signers from `first` to before `end`: the certificate
    // from the message, the user's "MY" and "AddressBook" stores or
    // `extraStore`; without one only the issuer's name and the serial.
    int GetSignerRecords(TCryptoapi& api, std::vector<TCertInfo>& records, qelwin::HCERTSTORE extraStore,
                         uint32_t first, uint32_t end) const;
    int GetSignerRecord(TCryptoapi& api, uint32_t index, TCertInfo& record, qelwin::HCERTSTORE extraStore) const;
    int RemoveSigner(uint32_t index);
    // A further signer with the attributes of the sign options, its
    // certificate added when asked; its signature value when asked for.
    // Codes: 504 no message, 31 an attribute cannot be made, 50, 3101, 3102,
    // 12 as the key refuses, 502 otherwise.
    int AddSigner(TCryptoapi& api, qelwin::PCCERT_CONTEXT signer, const std::string& hashOid, uint32_t options,
                  bool addCertificate, const TSignPolicy* policy, std::vector<uint8_t>* signatureValue);
    // 504 without a message, 506 when the attribute cannot be added.
    int AddUnsignedAttribute(uint32_t index, const qelwin::CRYPT_ATTRIBUTE& attribute);

private:
    // A parameter by the size protocol into an aligned buffer.
    bool Param(qelwin::DWORD param, qelwin::DWORD index, std::vector<uint64_t>& buffer, qelwin::DWORD& size) const;
    int Attempt(const std::vector<uint8_t>& message, qelwin::HCRYPTPROV provider, bool detached);

    qelwin::HCRYPTMSG message_ = nullptr;
    qelwin::HCRYPTPROV ownProvider_ = 0;
    TCryptProvider ownProviderDescriptor_;
};
