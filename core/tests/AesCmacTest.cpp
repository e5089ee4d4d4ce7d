/*
 * Checks AES in four operation modes and a CMAC built on an AES object against fixed hex vectors,
 * along with the errors both raise on bad input. Inputs are decoded by Hex and most results
 * compared as ToHex text, so a mismatch prints readable digits. Expected errors arrive as
 * TarnelCoreException, whose number is checked and in most cases its message too.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/CoreExceptions.h"
#include "core/AES.h"
#include "core/CMAC.h"
#include "SmTestCrypto.h"

using namespace Tarnel::Core;
using smtest::Hex;
using smtest::ToHex;

namespace {
const char* kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* kPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";

// Runs f and turns a thrown TarnelCoreException into its error number; 0 means that f returned
// normally. The plain function pointer accepts only lambdas without captures.
int ErrorOf(void (*f)())
{
    try {
        f();
    } catch (const TarnelCoreException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}
} // namespace

// NIST SP 800-38A vectors, one per mode, with the padding turned off.
TEST(AesTest, ModesMatchPublishedVectors)
{
    struct Case {
        int mode;
        const char* iv;
        const char* cipherText;
    } cases[] = {
        {AES::ModeCBC, "000102030405060708090a0b0c0d0e0f",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {AES::ModeECB, "", "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
        {AES::ModeCFB, "000102030405060708090a0b0c0d0e0f",
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"},
        {AES::ModeOFB, "000102030405060708090a0b0c0d0e0f",
         "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"},
    };
    for (const Case& c : cases) {
        AES aes(c.mode, Hex(kKey128), Hex(c.iv));
        // The plaintext is exactly two 16-byte blocks, so in CBC and ECB a padded result would
        // gain a third block and no longer equal the vector.
        aes.SetPaddingOff(1);
        // The vector also passes through Hex and ToHex because it is written in lower case, while
        // ToHex gives upper-case digits.
        EXPECT_EQ(ToHex(aes.Encrypt(Hex(kPlain))), ToHex(Hex(c.cipherText))) << "mode " << c.mode;
        EXPECT_EQ(ToHex(aes.Decrypt(Hex(c.cipherText))), ToHex(Hex(kPlain))) << "mode " << c.mode;
        // The clone is taken after an encryption and a decryption and must still give the vector:
        // mode, key, IV and padding setting carry over, chaining state does not.
        std::unique_ptr<Cipher> clone(aes.Clone());
        EXPECT_EQ(ToHex(clone->Encrypt(Hex(kPlain))), ToHex(Hex(c.cipherText))) << "clone, mode " << c.mode;
    }
}

TEST(AesTest, EmptyIvIsAZeroBlockAndPaddingCanStayOn)
{
    AES zeroIv(AES::ModeCBC, Hex(kKey128));
    AES explicitIv(AES::ModeCBC, Hex(kKey128), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(zeroIv.Encrypt(Hex("00112233")), explicitIv.Encrypt(Hex("00112233")));
    EXPECT_EQ(zeroIv.Encrypt(Hex("00112233")).size(), 16u); // PKCS padding on by default
    EXPECT_EQ(zeroIv.BlockSize(), 16u);
    EXPECT_EQ(AES(AES::ModeCBC, std::vector<uint8_t>(24, 1)).Key().size(), 24u);
    EXPECT_EQ(AES(AES::ModeCBC, std::vector<uint8_t>(32, 1)).Key().size(), 32u);
}

TEST(AesTest, RefusesBadKeysModesAndUnalignedDataWithoutPadding)
{
    try {
        AES aes(AES::ModeCBC, std::vector<uint8_t>(20, 0));
        FAIL() << "20-byte key accepted";
    } catch (const TarnelCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 109);
        EXPECT_EQ(e.GetErrorMessage(), L"Unsupported key bit length");
    }
    try {
        // The key is a valid 16 bytes, so only the mode can be the reason for the refusal.
        AES aes(4, std::vector<uint8_t>(16, 0));
        FAIL() << "mode 4 accepted";
    } catch (const TarnelCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 109);
        EXPECT_EQ(e.GetErrorMessage(), L"Invalid value of OperationMode");
    }
    EXPECT_EQ(ErrorOf([] {
                  AES aes(AES::ModeCBC, std::vector<uint8_t>(16, 0));
                  aes.SetPaddingOff(1);
                  aes.Encrypt(std::vector<uint8_t>(15, 0));
              }),
              109);
}

// NIST SP 800-38B AES-128 examples; the context is reused between computations.
TEST(CmacTest, MatchesPublishedVectorsAndIsReusable)
{
    AES aes(AES::ModeCBC, Hex(kKey128));
    CMAC cmac(aes);
    EXPECT_EQ(ToHex(cmac.Compute(nullptr, 0)), "BB1D6929E95937287FA37D129B756746");
    EXPECT_EQ(ToHex(cmac.Compute(Hex("6bc1bee22e409f96e93d7e117393172a"))), "070A16B46B4D4144F79BDD9DD04A287C");
    // These 40 bytes are two full blocks and a partial one of 8, so CMAC must pad the last block;
    // the 16-byte message above ends on a full block.
    const auto message = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411");
    EXPECT_EQ(ToHex(cmac.Compute(message)), "DFA66747DE9AE63030CA32611497C827");
    std::unique_ptr<MAC> clone(cmac.Clone());
    EXPECT_EQ(ToHex(clone->Compute(message.data(), message.size())), "DFA66747DE9AE63030CA32611497C827");
    try {
        // A null pointer is accepted with length 0, as in the first computation, but not with a
        // length of 3.
        cmac.Compute(nullptr, 3);
        FAIL() << "null data accepted";
    } catch (const TarnelCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 100);
        EXPECT_EQ(e.GetErrorMessage(), L"data == NULL && dataLen != 0");
    }
}
