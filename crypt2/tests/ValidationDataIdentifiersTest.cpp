/*
 * Checks how the identifier types hold optional values: which serial numbers count as present, and
 * that copies and assignments stand on their own. The main distinction is that a serial number of
 * 0 means absent, whereas a CRL number of 0 is a real value.
 */
#include "TestPkiBuilder.h"

#include "crypt2/ValidationDataIdentifiers.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

TEST(ValidationDataIdentifiers, SerialNumbersFitOrAreAbsent)
{
    // Only nonzero values within the signed 32-bit range are present. Hex 80000000 shows both
    // sides of the limit: with a minus sign it is INT32_MIN and fits, without one it is 2147483648
    // and does not.
    const struct {
        const char* hex;
        bool negative;
        bool present;
        int32_t value;
    } rows[] = {
        {"1001", false, true, 0x1001},
        {"7FFFFFFF", false, true, INT32_MAX},
        {"80000000", true, true, INT32_MIN},
        {"80000000", false, false, 0},   // one past the 32-bit range
        {"100000001", false, false, 0},  // would truncate to 1
        {"0102030405060708090A0B0C0D0E0F10", false, false, 0},
        {"0", false, false, 0},
    };
    for (const auto& row : rows) {
        // Must start as null, so that BN_hex2bn allocates the number.
        BIGNUM* number = nullptr;
        BN_hex2bn(&number, row.hex);
        BN_set_negative(number, row.negative);
        ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(number, nullptr);
        // Starting from 5 shows that an unusable serial number clears the earlier value instead of
        // leaving it in place.
        CertificateIdentifier id(5);
        id.SetSerialNumber(serial);
        EXPECT_EQ(id.GetSerialNumber().has_value(), row.present) << row.hex;
        if (row.present) {
            EXPECT_EQ(*id.GetSerialNumber(), row.value) << row.hex;
        }
        ASN1_INTEGER_free(serial);
        BN_free(number);
    }
    CertificateIdentifier id(7);
    ASSERT_TRUE(id.GetSerialNumber().has_value());
    id.SetSerialNumber(0);
    EXPECT_FALSE(id.GetSerialNumber().has_value());
    EXPECT_FALSE(CertificateIdentifier().GetSerialNumber().has_value());
    // A null serial number is accepted and counts as absent.
    id.SetSerialNumber(static_cast<const ASN1_INTEGER*>(nullptr));
    EXPECT_FALSE(id.GetSerialNumber().has_value());
}

// The original is destroyed before the copy is read, so an issuer shared between the two would be
// caught here.
TEST(ValidationDataIdentifiers, CopiesAreDeep)
{
    auto crl = std::make_unique<CrlIdentifier>();
    crl->hashAlgorithm = "sha256";
    crl->hashValue = {1, 2, 3};
    crl->SetCrlNumber(0);
    crl->SetIssuedTime(1750000000);
    crl->SetIssuer(ChainCert("inter.pem").GetSubjectName());
    const CrlIdentifier copy(*crl);
    crl.reset();
    ASSERT_TRUE(copy.GetIssuer().has_value());
    EXPECT_TRUE(*copy.GetIssuer() == ChainCert("inter.pem").GetSubjectName());
    ASSERT_TRUE(copy.GetCrlNumber().has_value());
    EXPECT_EQ(*copy.GetCrlNumber(), 0) << "0 is a number here";
    EXPECT_EQ(copy.hashValue, (ByteArray{1, 2, 3}));

    OcspIdentifier withResponder;
    withResponder.SetResponderId(QelOcsp2Lib::ResponderId{L"CN=Responder", {}});
    withResponder.SetProducedAt(1750000000);
    OcspIdentifier& self = withResponder;
    // Self-assignment through a reference must keep the responder; an assignment that cleared its
    // target before copying would lose it.
    withResponder = self;
    ASSERT_TRUE(withResponder.GetResponderId().has_value());
    EXPECT_EQ(withResponder.GetResponderId()->name, L"CN=Responder");
    // Assigning an empty identifier has to clear the optional fields, not merely skip them.
    withResponder = OcspIdentifier();
    EXPECT_FALSE(withResponder.GetResponderId().has_value());
    EXPECT_FALSE(withResponder.GetProducedAt().has_value());
}

} // namespace
