// Key material for import: CryptoAPI private-key blobs made by
// `openssl rsa -outform MSBLOB`, and elliptic-curve key-pair requests.
#include <gtest/gtest.h>

#include <cstdio>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/KeyPairRequest.h"
#include "core/RsaPrivateKeyData.h"

using namespace Tarnel::Core;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

// Gives the number in big-endian order, padded on the left to the given width, so that a value
// with leading zero bytes still compares equal in length. OpenSSL allocates the BIGNUM because the
// pointer starts as null, and the caller has to free it.
Bytes Param(EVP_PKEY* key, const char* name, size_t width)
{
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    Bytes bytes(width);
    BN_bn2binpad(bn, bytes.data(), static_cast<int>(width));
    BN_free(bn);
    return bytes;
}

Bytes Field(const uint8_t* data, uint32_t length)
{
    return Bytes(data, data + length);
}

} // namespace

TEST(RsaPrivateKeyData, ReadsOpenSslPrivateKeyBlob)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "key"));
    ASSERT_TRUE(OpenSsl(dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    Bytes blob = TestSupport::ReadFileBytes(dir / "key.blob");
    // The blob has a 20-byte header, then the modulus and private exponent of 256 bytes each and
    // five parts of 128: 20 + 512 + 640 = 1172.
    ASSERT_EQ(blob.size(), 1172u);

    FILE* file = std::fopen((dir / "key.pem").c_str(), "r");
    ASSERT_NE(file, nullptr);
    EVP_PKEY* reference = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(reference, nullptr);

    RsaPrivateKeyData data;
    uint32_t keySpec = 0;
    ASSERT_EQ(data.LoadFromPrivateKeyBlob(blob.data(), 1172, &keySpec), OK);
    // 1 is AT_KEYEXCHANGE and 2, further down, AT_SIGNATURE. The value follows from the algorithm
    // id in the blob header.
    EXPECT_EQ(keySpec, 1u);
    // A blob stores its numbers little-endian while Param gives them big-endian, so equality shows
    // that loading reverses each part.
    EXPECT_EQ(Field(data.GetModulus(), data.GetModulusLength()), Param(reference, OSSL_PKEY_PARAM_RSA_N, 256));
    EXPECT_EQ(Field(data.GetPrivateExponent(), data.GetPrivateExponentLength()), Param(reference, OSSL_PKEY_PARAM_RSA_D, 256));
    EXPECT_EQ(Field(data.GetP(), data.GetPLength()), Param(reference, OSSL_PKEY_PARAM_RSA_FACTOR1, 128));
    EXPECT_EQ(Field(data.GetQ(), data.GetQLength()), Param(reference, OSSL_PKEY_PARAM_RSA_FACTOR2, 128));
    EXPECT_EQ(Field(data.GetDP(), data.GetDPLength()), Param(reference, OSSL_PKEY_PARAM_RSA_EXPONENT1, 128));
    EXPECT_EQ(Field(data.GetDQ(), data.GetDQLength()), Param(reference, OSSL_PKEY_PARAM_RSA_EXPONENT2, 128));
    EXPECT_EQ(Field(data.GetQInv(), data.GetQInvLength()), Param(reference, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 128));
    // The header holds the exponent in four bytes, and the leading zero byte is left out here.
    EXPECT_EQ(Field(data.GetPublicExponent(), data.GetPublicExponentLength()), (Bytes{0x01, 0x00, 0x01}));
    EVP_PKEY_free(reference);

    // A signature key (CALG_RSA_SIGN).
    Bytes signing = blob;
    // The algorithm id is little-endian from offset 4, so its second byte sits at 5: A4 for key
    // exchange, 24 for signing.
    signing[5] = 0x24;
    ASSERT_EQ(data.LoadFromPrivateKeyBlob(signing.data(), 1172, &keySpec), OK);
    EXPECT_EQ(keySpec, 2u);

    data.Clear();
    EXPECT_EQ(data.GetModulusLength(), 0u);
    EXPECT_EQ(data.GetPublicExponentLength(), 0u);
}

TEST(RsaPrivateKeyData, RefusesDamagedBlobsAndKeepsItsContent)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "key"));
    ASSERT_TRUE(OpenSsl(dir, {"rsa", "-in", "key.pem", "-outform", "MSBLOB", "-out", "key.blob"}));
    const Bytes blob = TestSupport::ReadFileBytes(dir / "key.blob");
    RsaPrivateKeyData data;
    ASSERT_EQ(data.LoadFromPrivateKeyBlob(blob.data(), 1172, nullptr), OK);
    const Bytes modulus = Field(data.GetModulus(), data.GetModulusLength());

    // Changes one byte in a fresh copy, so that each damaged blob differs from the good one in a
    // single place.
    auto patched = [&](size_t index, uint8_t value) {
        Bytes copy = blob;
        copy[index] = value;
        return copy;
    };
    // The header numbers are little-endian. Setting byte 12 to 08 turns 00 08 into 08 08, which is
    // 2056 bits, and setting byte 19, the top byte of the exponent, to 1 takes it beyond 24 bits.
    const struct {
        const char* name;
        Bytes blob;
        uint32_t length;
    } cases[] = {
        {"one byte short", blob, 1171},
        {"public blob type", patched(0, 0x06), 1172},
        {"version 3", patched(1, 0x03), 1172},
        {"reserved", patched(2, 0x01), 1172},
        {"algorithm", patched(5, 0x66), 1172},
        {"magic RSA1", patched(11, '1'), 1172},
        {"bits 2056", patched(12, 0x08), 1172},      // 0x808: not a multiple of 16
        {"bits 512", patched(13, 0x02), 1172},       // 0x200
        {"exponent 2^24", patched(19, 0x01), 1172},
        {"header only", blob, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is a value that loading does not produce, so finding it again shows that a refused
        // blob leaves the output untouched.
        uint32_t keySpec = 99;
        EXPECT_EQ(data.LoadFromPrivateKeyBlob(c.blob.data(), c.length, &keySpec), ERR_OPERATION_FAILED);
        EXPECT_EQ(keySpec, 99u);
        EXPECT_EQ(Field(data.GetModulus(), data.GetModulusLength()), modulus);
    }
    EXPECT_EQ(data.LoadFromPrivateKeyBlob(nullptr, 1172, nullptr), ERR_OPERATION_FAILED);

    // A bit length that is a multiple of 8 but not of 16 would misplace the
    // halves: refused even when the length formula matches.
    Bytes odd(20 + 9 * (1032 / 16), 0);
    // The division 1032 / 16 is cut to 64, so the blob has 20 + 576 = 596 bytes. The header is
    // filled in as for a regular private key, with exponent 3, which leaves the bit length as the
    // odd part.
    odd[0] = 7;
    odd[1] = 2;
    odd[5] = 0xA4;
    odd[8] = 'R';
    odd[9] = 'S';
    odd[10] = 'A';
    odd[11] = '2';
    odd[12] = 0x08;
    odd[13] = 0x04; // 1032 bits
    odd[16] = 3;
    EXPECT_EQ(data.LoadFromPrivateKeyBlob(odd.data(), static_cast<uint32_t>(odd.size()), nullptr), ERR_OPERATION_FAILED);
}

TEST(KeyPairRequest, TellsOnCardGenerationFromImport)
{
    KeyPairRequest request;
    EXPECT_TRUE(request.IsOnCardGeneration());
    request.Clear(1);
    EXPECT_EQ(request.GetKind(), 1u);
    // 96 and 48 bytes fit a 384-bit curve: two coordinates and one private value.
    const Bytes point(96, 0x42);
    const Bytes value(48, 0x17);
    ASSERT_TRUE(request.SetPublicPoint(point.data(), 96));
    EXPECT_FALSE(request.IsOnCardGeneration());
    ASSERT_TRUE(request.SetPrivateValue(value.data(), 48));
    EXPECT_EQ(Field(request.GetPublicPoint(), request.GetPublicPointLength()), point);
    EXPECT_EQ(Field(request.GetPrivateValue(), request.GetPrivateValueLength()), value);

    // A P-521 point has two coordinates of 66 bytes. One byte more than that is refused, for the
    // point and for the private value alike, and the earlier point stays.
    const Bytes tooLong(133, 0);
    EXPECT_FALSE(request.SetPublicPoint(tooLong.data(), 133));
    EXPECT_FALSE(request.SetPrivateValue(tooLong.data(), 67));
    EXPECT_EQ(request.GetPublicPointLength(), 96u);

    request.Clear(2);
    EXPECT_EQ(request.GetKind(), 2u);
    EXPECT_TRUE(request.IsOnCardGeneration());
    // The private value was filled with 0x17 and the later attempt to replace it was refused, so a
    // zero here means that Clear wiped the bytes.
    EXPECT_EQ(request.GetPrivateValue()[0], 0);
}
