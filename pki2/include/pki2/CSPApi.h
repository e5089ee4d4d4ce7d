// Static CryptoAPI helpers of the library: certificate contexts, two
// certificate checks, ASN.1 encoding and decoding, algorithm ids, OIDs and
// names, and the installed CSPs. They hold no state.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>
#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiTypes.h>

#include <map>
#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT CSPApi {
public:
    using WString = qelstd::QelBasicString<wchar_t>;
    using Bytes = qelstd::QelArray<unsigned char>;

    // Owns one certificate context; releases it with CertFreeCertificateContext.
    struct ContextRelease {
        void operator()(qelwin::PCCERT_CONTEXT context) const;
    };
    using CertHandle = std::unique_ptr<const qelwin::CERT_CONTEXT, ContextRelease>;

    static bool IsTarnelCSP(const WString& name);
    // Adds every installed CSP with its PROV_* type, overwriting known names.
    static void LoadProviders(std::map<WString, qelwin::DWORD>& providers);

    static AlgTypes AlgIdToAlgType(qelwin::ALG_ID algId);
    static qelstd::QelBasicString<char> AlgIdToOID(qelwin::ALG_ID algId);
    // 0 when the name is not known in the group (0 means any).
    static qelwin::ALG_ID AlgorithmNameToAlgId(const WString& name, qelwin::DWORD groupId);

    static CertHandle CreateCertContext(const Bytes& der);
    // PEM text (the first armoured block) or DER bytes held in a text.
    static CertHandle CreateCertContext(const qelstd::QelBasicString<char>& pem);

    // Every check asked for in `flags` passed.
    static bool CertVerify(qelwin::PCCERT_CONTEXT subject, qelwin::PCCERT_CONTEXT issuer, qelwin::DWORD flags);
    // Signed by its own key and its subject equals its issuer.
    static bool IsRootSimple(qelwin::PCCERT_CONTEXT certificate);

    static Bytes EncodeObject(qelwin::DWORD encoding, qelwin::LPCSTR structType, const void* structInfo);
    // The decoded structure followed by the data it points into; the
    // pointers hold only while these bytes are not copied.
    static Bytes DecodeObject(qelwin::DWORD encoding, qelwin::LPCSTR structType, const unsigned char* data,
                              qelwin::DWORD size);
};

} // namespace QelPKI2Lib
