// Trust anchors for chains the code under test builds: a DER certificate
// added to a "Root" system store of the CryptoAPI stand-in (link
// qel_platform). A failed step is a test failure.
#pragma once

#include <platform/CertStore.h>
#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiStore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TestSupport {

inline void TrustRoot(const std::vector<uint8_t>& der, qelwin::DWORD location)
{
    using namespace qelwin;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, u"Root");
    ASSERT_NE(root, nullptr);
    PCCERT_CONTEXT context = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                          static_cast<DWORD>(der.size()));
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(CertAddCertificateContextToStore(root, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertFreeCertificateContext(context);
    CertCloseStore(root, 0);
}

} // namespace TestSupport
