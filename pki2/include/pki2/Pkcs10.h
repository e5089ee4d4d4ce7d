// The PKCS#10 request builder: subject, requested extensions and request
// attributes collected in order, then one OpenSSL request built, signed with
// an OpenSSL key and DER-encoded. It reports plain result codes and never
// throws; RequestPkcs10 turns the codes into exceptions.
#pragma once

#include <common/QelContainers.h>

#include <openssl/types.h>

#include <string>
#include <vector>

namespace qelCertReqPKCS10 {

class Pkcs10 {
public:
    using Bytes = qelstd::QelArray<unsigned char>;

    enum Result {
        Ok = 0,
        BadParameter = 1,
        GeneralError = 2,
        BadHashAlgorithm = 3,
        UserCancelled = 4,
        WrongPin = 5,
        PinBlocked = 6,
        NoCard = 7,
        NoPrivateKey = 8,
        BadSubject = 9,
        BadRequestAttribute = 10,
        BadSan = 11,
        BadSanIp = 12,
        BadSanDirName = 13,
        RequestInfoHookFailed = 14,
        SigningContextFailed = 15,
    };

    struct KeyUsage {
        int usage;
        bool critical;
    };
    struct ExtendedKeyUsage {
        std::string oid;
        bool critical;
    };
    struct SubjectAttribute {
        std::string oid;
        std::string value;
        int type;
    };
    struct AlternativeName {
        unsigned type;
        std::string oid;
        std::string value;
        bool critical;
        int stringType;
    };
    struct RequestAttribute {
        std::string oid;
        Bytes value;
    };
    struct EncodedOtherName {
        std::string oid;
        Bytes value;
        bool critical;
    };
    // Sees the encoded CertificationRequestInfo before signing; a true
    // `modified` makes `replacement` the request info.
    using RequestInfoHook = bool (*)(const Bytes& requestInfo, Bytes& replacement, bool& modified, void* userData);

    Pkcs10();
    Pkcs10(const Pkcs10&) = default;
    Pkcs10& operator=(const Pkcs10&) = default;
    virtual ~Pkcs10();

    void Reset();

    void AddSubjectAttribute(const std::string& oid, const std::string& value, int type);
    void RemoveSubjectAttribute(const std::string& oid);
    int AddAlternativeName(unsigned type, const std::string& oid, const std::string& value, bool critical,
                           int stringType);
    void AddEncodedOtherName(const std::string& oid, const Bytes& der, bool critical);
    void AddExtendedKeyUsage(const std::string& oid, bool critical);
    int AddKeyUsage(int usage, bool critical);
    void SetKeyUsageAll(int usages, bool critical);
    void SetKeyUsageCritical(bool critical);
    void ClearKeyUsage() { keyUsages_.clear(); }
    int GetKeyUsage() const;
    int SetBasicConstraints(bool ca, int pathLength, bool critical);
    void AddAttribute(const std::string& oid, const Bytes& der);
    void SetRequestInfoHook(RequestInfoHook hook, void* userData);

    // Builds and signs the request: the DER into `out`, the subject key
    // identifier into `skid`. Padding -1 or 1 is PKCS#1 v1.5, any other an
    // RSA padding number set on the signing context (6 with `saltLength`).
    int Create(EVP_PKEY* key, const std::string& signatureAlgorithm, Bytes& out, std::string& skid, int padding,
               int saltLength) const;

private:
    bool basicConstraintsUnset_ = true;
    bool ca_ = false;
    int pathLength_ = 0;
    bool basicConstraintsCritical_ = false;
    std::vector<KeyUsage> keyUsages_;
    std::vector<ExtendedKeyUsage> extendedKeyUsages_;
    std::vector<SubjectAttribute> subject_;
    std::vector<AlternativeName> alternativeNames_;
    std::vector<RequestAttribute> attributes_;
    std::vector<EncodedOtherName> encodedOtherNames_;
    RequestInfoHook hook_ = nullptr;
    void* hookUserData_ = nullptr;
};

} // namespace qelCertReqPKCS10
