// The engine's CryptoAPI layer over the stand-in: recorded failures,
// installed providers, hashing with a provider found for the algorithm,
// and the identifier conversions with their SHA-2 table.
#include <gtest/gtest.h>

#include "platform/CryptoApiTypes.h"
#include "signer/cryptoapi/TCryptoapi.h"

using qelwin::ALG_ID;

TEST(SignerCryptoapi, RecordsTheLastFailedCall) {
    TCryptoapi api;
    // A new object has no failure recorded and answers with this fixed text.
    EXPECT_EQ(api.GetErrorText(), "CryptoApi:no error");
    qelwin::HCRYPTPROV provider = 0;
    ASSERT_TRUE(api.CryptAcquireContext(&provider, nullptr, "Microsoft Enhanced Cryptographic Provider v1.0",
                                        qelwin::PROV_RSA_FULL, qelwin::CRYPT_VERIFYCONTEXT));
    qelwin::HCRYPTHASH hash = 0;
    // This provider has no MD2, which makes the call fail in a predictable way. 0x80090008 is the
    // Windows code for a bad algorithm identifier.
    EXPECT_FALSE(api.CryptCreateHash(provider, qelwin::CALG_MD2, 0, 0, &hash));
    EXPECT_EQ(api.GetErrorText(), "CryptCreateHash()=0x80090008");
    EXPECT_EQ(api.GetLastErrorCode(), 0x80090008u);

    // Names that differ are no failure: the record stays.
    uint8_t a[] = {0x30, 0x00};
    uint8_t b[] = {0x30, 0x01, 0x00};
    // The blobs hold a size and a pointer into the arrays above, so a and b must live as long as
    // they do.
    const qelwin::CERT_NAME_BLOB first{sizeof a, a};
    const qelwin::CERT_NAME_BLOB second{sizeof b, b};
    EXPECT_FALSE(api.CertCompareCertificateName(qelwin::kSignerEncoding, &first, &second));
    EXPECT_EQ(api.GetErrorText(), "CryptCreateHash()=0x80090008");

    EXPECT_FALSE(api.CryptAcquireContext(&provider, nullptr, "No Such Provider", 1, qelwin::CRYPT_VERIFYCONTEXT));
    // rfind with position 0 tests for a prefix: the failed call's name replaced the older record,
    // whatever its code is.
    EXPECT_EQ(api.GetErrorText().rfind("CryptAcquireContext()=0x", 0), 0u);
    // SetApiError hands back the code it was given. With an empty name the text reads
    // "LastError()", and the code is printed in hex without padding.
    EXPECT_EQ(api.SetApiError("", 5), 5u);
    EXPECT_EQ(api.GetErrorText(), "LastError()=0x5");
}

TEST(SignerCryptoapi, ProvidersAndHashing) {
    TCryptoapi::LoadProviderList(false);
    // Provider names match without regard to case. A name that is not installed gives type 0.
    EXPECT_EQ(TCryptoapi::GetProviderType("microsoft enhanced rsa and aes cryptographic provider"), 24u);
    EXPECT_EQ(TCryptoapi::GetProviderType("TarnelCSP"), 0u);
    // Type 0 accepts the provider whatever its type; 24 does not match, since this one is of type
    // 1.
    EXPECT_TRUE(TCryptoapi::IsProviderInstalled("Microsoft Strong Cryptographic Provider", 0));
    EXPECT_FALSE(TCryptoapi::IsProviderInstalled("Microsoft Strong Cryptographic Provider", 24));
    uint32_t version = 0;
    EXPECT_TRUE(TCryptoapi::GetProviderVersion("Microsoft Strong Cryptographic Provider", 1, version));
    EXPECT_EQ(version, 0x200u);

    TCryptProvider found;
    ASSERT_TRUE(TCryptoapi::FindProviderForAlg(qelwin::CALG_SHA_256, found));
    EXPECT_EQ(found, TCryptProvider("Microsoft Enhanced RSA and AES Cryptographic Provider", 24));
    EXPECT_FALSE(TCryptoapi::FindProviderForAlg(qelwin::CALG_MD2, found));

    // SHA-256 through a type-1 context: the layer takes a provider that has it.
    TCryptoapi api;
    qelwin::HCRYPTPROV provider = 0;
    ASSERT_TRUE(api.CryptAcquireContext(&provider, nullptr, "Microsoft Strong Cryptographic Provider", 1,
                                        qelwin::CRYPT_VERIFYCONTEXT));
    // HashData works from this context even though it lacks SHA-256. The caller need not pick
    // another provider first.
    api.SetProviderHandle(provider);
    std::vector<uint8_t> digest;
    ASSERT_TRUE(api.HashData(std::vector<uint8_t>{'a', 'b', 'c'}, qelwin::CALG_SHA_256, digest));
    ASSERT_EQ(digest.size(), 32u);
    // The first and last byte of the published SHA-256 test value for "abc".
    EXPECT_EQ(digest[0], 0xBA);
    EXPECT_EQ(digest[31], 0xAD);
    // More than one piece of 65535 bytes.
    std::vector<uint8_t> big(200000, 'a');
    // 200000 bytes are three pieces of 65535 and a rest of 3395, all fed into one hash.
    ASSERT_TRUE(api.HashData(big, qelwin::CALG_SHA1, digest));
    EXPECT_EQ(digest.size(), 20u);
    // Taking another provider for SHA-256 above left no failure on record either.
    EXPECT_EQ(api.GetErrorText(), "CryptoApi:no error");
    const std::vector<uint8_t> before = digest;
    // Empty input is refused instead of giving the SHA-1 of no bytes, and the earlier digest stays
    // in place.
    EXPECT_FALSE(api.HashData(std::vector<uint8_t>(), qelwin::CALG_SHA1, digest));
    EXPECT_EQ(digest, before);
}

TEST(SignerCryptoapi, IdentifierConversions) {
    EXPECT_EQ(TCryptoapi::CheckHashOid("2.16.840.1.101.3.4.2.1", true), "2.16.840.1.101.3.4.2.1");
    // The second argument chooses what an unknown identifier becomes: SHA-1's with true, an empty
    // text with false.
    EXPECT_EQ(TCryptoapi::CheckHashOid("1.2.3", true), "1.3.14.3.2.26");
    EXPECT_EQ(TCryptoapi::CheckHashOid("1.2.3", false), "");
    EXPECT_EQ(TCryptoapi::CheckHashOid("1.2.840.113549.1.1.11", false), ""); // a signature, not a hash
    EXPECT_EQ(TCryptoapi::OidToAlgId("2.16.840.1.101.3.4.2.1"), 0x800Cu);
    // A signature identifier maps to the hash inside it: SHA-512 with RSA gives the id of SHA-512.
    EXPECT_EQ(TCryptoapi::OidToAlgId("1.2.840.113549.1.1.13"), 0x800Eu);
    EXPECT_EQ(TCryptoapi::OidToAlgId("1.2.3.4"), 0u);
    // Going there and back is therefore no identity: SHA-256 with RSA becomes 0x800C, and group 1,
    // the hashes, turns that into the identifier of plain SHA-256.
    EXPECT_EQ(TCryptoapi::AlgIdToOid(TCryptoapi::OidToAlgId("1.2.840.113549.1.1.11"), 1), "2.16.840.1.101.3.4.2.1");
    // The second argument is the identifier group: 4 for signatures, 1 for hashes. One id thus has
    // a different name in each.
    EXPECT_EQ(TCryptoapi::AlgIdToName(0x800C, 4), "sha256RSA");
    EXPECT_EQ(TCryptoapi::AlgIdToName(0x8004, 1), "sha1");
    EXPECT_EQ(TCryptoapi::AlgIdToName(0x1234, 0), "");
    EXPECT_EQ(TCryptoapi::NameToAlgId("SHA256RSA", 4), 0x800Cu);
    EXPECT_EQ(TCryptoapi::NameToAlgId("sha512NoSign", 4), 0x800Eu); // from the built-in rows
    // The name exists among the signatures, so a search limited to hashes answers 0, as for an
    // unknown name.
    EXPECT_EQ(TCryptoapi::NameToAlgId("sha512NoSign", 1), 0u);
    EXPECT_EQ(TCryptoapi::NameToAlgId("nothing", 0), 0u);
}

TEST(SignerCryptoapi, ProviderDescriptor) {
    TCryptProvider none;
    EXPECT_EQ(none.GetType(), 0u);
    EXPECT_EQ(none.GetName(), "");
    TCryptProvider named("TarnelCSP", 1);
    TCryptProvider copy = named;
    EXPECT_EQ(copy, named);
    // Equality compares the type as well as the name.
    EXPECT_NE(copy, TCryptProvider("TarnelCSP", 24));
    copy.Clear();
    // A cleared descriptor equals a default one: type 0 and no name.
    EXPECT_EQ(copy, none);
}
