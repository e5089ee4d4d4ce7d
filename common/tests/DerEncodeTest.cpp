#include "common/DerEncode.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {

TEST(DerEncode, EncodesTheObjectAndNullGivesNothing)
{
    std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> octets(ASN1_OCTET_STRING_new(),
                                                                                 ASN1_OCTET_STRING_free);
    const unsigned char value[] = {0xAB, 0xCD};
    ASSERT_EQ(ASN1_OCTET_STRING_set(octets.get(), value, sizeof value), 1);
    EXPECT_EQ(qelstd::DerEncode(octets.get(), i2d_ASN1_OCTET_STRING),
              (std::vector<unsigned char>{0x04, 0x02, 0xAB, 0xCD}));

    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    ASSERT_EQ(X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>("A"), -1, -1, 0),
              1);
    const std::vector<unsigned char> der = qelstd::DerEncode(name.get(), i2d_X509_NAME);
    ASSERT_FALSE(der.empty());
    const unsigned char* p = der.data();
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> back(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())),
                                                               X509_NAME_free);
    ASSERT_TRUE(back);
    EXPECT_EQ(X509_NAME_cmp(back.get(), name.get()), 0);

    const X509_NAME* none = nullptr;
    EXPECT_TRUE(qelstd::DerEncode(none, i2d_X509_NAME).empty());
}

} // namespace
