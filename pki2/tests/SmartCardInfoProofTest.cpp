// A card's key-origin proof turned into the authority's smart-card-info
// request attribute: which proofs give which attribute, and what each field
// holds.
#include "TestKey.h"
#include "pki2/QelPKI2Exception.h"

#include <common/QelSmartCardInfo.h>

#include <gtest/gtest.h>

#include <string>

using namespace QelPKI2Lib;
using Bytes = IPrivateKey::Bytes;

namespace {

// TestKey overrides a two-argument GetAttributeSmartCardInfo, and that name hides the base class's
// three-argument form; the using declaration brings it back as a public member so the tests can
// call it.
class ProofKey : public TestKey {
public:
    ProofKey() : TestKey(L"proof") {}
    using IPrivateKey::GetAttributeSmartCardInfo;
};

// The size must be at least 2, because the first two bytes are written without a check. The filler
// runs from 0x30 to 0x6F: it holds no zero byte, and neighbouring bytes differ, so a field cut one
// byte too early or too late compares unequal.
Bytes Proof(size_t size, unsigned char second)
{
    Bytes proof(size);
    for (size_t i = 0; i < size; ++i)
        proof[i] = static_cast<unsigned char>(0x30 + i % 64);
    proof[0] = 0x2A;
    proof[1] = second;
    return proof;
}

Bytes Field(const ASN1_STRING* value) { return Bytes(value->data, value->data + value->length); }

} // namespace

TEST(SmartCardInfoProofTest, WhichProofsGiveAnAttribute)
{
    // Size and second byte are judged together: 58 bytes pass with 0x01 but not with 0x02 or 0x03,
    // while 0x03 passes at 44 and 0x02 at 80 but not at 43.
    const struct {
        size_t size;
        unsigned char second;
        const char* oid; // null: refused
    } cases[] = {
        {58, 0x01, "1.3.6.1.4.1.58213.4.1"}, {58, 0x02, nullptr}, {58, 0x03, nullptr},
        {44, 0x03, "1.3.6.1.4.1.58213.4.10"}, {80, 0x02, "1.3.6.1.4.1.58213.4.8"}, {43, 0x02, nullptr},
        {59, 0x01, nullptr}, {60, 0x04, nullptr}, {0, 0x01, nullptr},
    };
    ProofKey key;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, second " + std::to_string(c.second));
        // The empty proof is made apart, since Proof would write past a vector of size zero.
        Bytes proof = c.size ? Proof(c.size, c.second) : Bytes();
        // The marker text shows that a refused proof leaves the caller's oid as it was.
        std::string oid = "unchanged";
        Bytes value;
        if (!c.oid) {
            try {
                key.GetAttributeSmartCardInfo(proof, oid, value);
                ADD_FAILURE() << "accepted";
            } catch (const QelPKI2Exception& e) {
                EXPECT_EQ(e.GetErrorNumber(), 212);
                EXPECT_EQ(std::wstring(e.GetErrorMessage()), L"GetAttributeSmartCardInfo::Wrong card version!");
            }
            EXPECT_EQ(oid, "unchanged");
            continue;
        }
        key.GetAttributeSmartCardInfo(proof, oid, value);
        EXPECT_EQ(oid, c.oid);
        EXPECT_FALSE(value.empty());
    }
}

TEST(SmartCardInfoProofTest, FieldsOfBothForms)
{
    ProofKey key;
    std::string oid;
    Bytes value;
    const Bytes first = Proof(58, 0x01);
    key.GetAttributeSmartCardInfo(first, oid, value);
    const unsigned char* cursor = value.data();
    QEL_SMART_CARD_INFO* info = d2i_QEL_SMART_CARD_INFO(nullptr, &cursor, static_cast<long>(value.size()));
    ASSERT_NE(info, nullptr);
    // The decoder moves the cursor past what it read, so reaching the end shows that nothing
    // follows the structure.
    EXPECT_EQ(cursor, value.data() + value.size());
    EXPECT_EQ(ASN1_INTEGER_get(info->version), 1);
    // The first two proof bytes, 0x2A and 0x01, are read as one big-endian number.
    EXPECT_EQ(ASN1_INTEGER_get(info->formatVersion), 0x2A01);
    // The card number is the 16 bytes at offsets 2 to 17; the remaining 40 of the 58 bytes are the
    // encrypted data.
    EXPECT_EQ(Field(info->cardNumber), Bytes(first.begin() + 2, first.begin() + 18));
    EXPECT_EQ(Field(info->encryptedData), Bytes(first.begin() + 18, first.end()));
    QEL_SMART_CARD_INFO_free(info);

    // The qualified form: the name ends at its NUL; a one-byte tail.
    Bytes qscd = Proof(44, 0x03);
    const std::string name = "Qel Starcos";
    std::copy(name.begin(), name.end(), qscd.begin() + 2);
    // The name has 11 characters, so its NUL lands at offset 13; the filler after it, up to offset
    // 25, must not appear in cardName.
    qscd[2 + name.size()] = 0;
    qscd[26] = 7;
    key.GetAttributeSmartCardInfo(qscd, oid, value);
    cursor = value.data();
    QEL_SMART_CARD_INFO_QSCD* q = d2i_QEL_SMART_CARD_INFO_QSCD(nullptr, &cursor, static_cast<long>(value.size()));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ASN1_INTEGER_get(q->formatVersion), 0x2A03);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(q->cardName->data), q->cardName->length), name);
    EXPECT_EQ(ASN1_INTEGER_get(q->cardApplication), 7);
    EXPECT_EQ(Field(q->cardNumber), Bytes(qscd.begin() + 27, qscd.begin() + 43));
    // The card number ends at offset 42, which leaves one byte of the 44 for the cryptogram.
    EXPECT_EQ(Field(q->cryptogram), Bytes{qscd[43]});
    QEL_SMART_CARD_INFO_QSCD_free(q);

    // A name without its NUL stays inside its field.
    const Bytes unterminated = Proof(50, 0x02);
    key.GetAttributeSmartCardInfo(unterminated, oid, value);
    cursor = value.data();
    q = d2i_QEL_SMART_CARD_INFO_QSCD(nullptr, &cursor, static_cast<long>(value.size()));
    ASSERT_NE(q, nullptr);
    // Without a NUL the name takes its whole field of 24 bytes, offsets 2 to 25, and stops before
    // the application byte at 26.
    EXPECT_EQ(Field(q->cardName), Bytes(unterminated.begin() + 2, unterminated.begin() + 26));
    QEL_SMART_CARD_INFO_QSCD_free(q);
}
