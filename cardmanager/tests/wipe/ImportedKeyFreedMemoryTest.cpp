// An RSA key imported onto a token leaves none of its secret components in
// memory given back: a program of its own, whose global operator delete
// searches every block given back for them first.
#include "workers/PKCS11Interface.h"

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/Session.h"
#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using TestSupport::FreedMemoryWatch;

// The named number of the key as big-endian bytes without leading zeros, the form searched for in
// memory; empty when the key has no such number.
std::vector<uint8_t> Component(EVP_PKEY* key, const char* name)
{
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    // Overwrites the number before freeing it, so that this helper leaves no copy of the secret
    // either.
    BN_clear_free(number);
    return bytes;
}

TEST(ImportedKeyFreedMemoryTest, SecretComponentsLeaveNoCopyBehind)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"genrsa", "-out", "key.pem", "2048"}));
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files / "key.pem").c_str(), "r"), std::fclose);
    ASSERT_TRUE(keyFile);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    ASSERT_TRUE(key);
    std::vector<std::vector<uint8_t>> secrets;
    for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                             OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                             OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
        // For a 2048-bit key the private exponent has about 256 bytes and the other five about 128
        // each. The bound of 100 catches a component that could not be read, whose empty pattern
        // would prove nothing.
        secrets.push_back(Component(key.get(), name));
        ASSERT_GT(secrets.back().size(), 100u) << name;
    }

    SoftHsm::InitToken("wipe");
    PKCS11Interface facade(nullptr, nullptr);
    facade.loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
    auto& readers = facade.GetReaders(true, true);
    for (size_t i = 0; i < readers.size(); ++i) {
        // The label is asked for only where a token is present; the match picks the token made
        // above among whatever other readers are listed.
        if (readers[i]->GetSlotInfo().IsTokenPresent() && readers[i]->GetTokenInfo().label == L"wipe") {
            ASSERT_TRUE(facade.setReader(static_cast<int>(i)));
        }
    }
    ASSERT_NE(nullptr, facade.getCard());
    facade.getCard()->GetSession().Login(CKU_USER, L"1234");

    // Declared outside the watched block, so the imported key's public part outlives the watch and
    // can be checked after it.
    std::unique_ptr<QelCertMgrc::RSAPublicKey> publicKey;
    {
        // Watches the import alone: the source key, which holds the same secrets, is freed only at
        // the end of the test, after the watch is gone.
        FreedMemoryWatch watch(secrets);
        publicKey.reset(facade.importRSAKey(key.get(), nullptr));
        EXPECT_EQ(watch.LeftBehind(), 0);
    }
    // Without a successful import the count of zero above would say nothing.
    ASSERT_TRUE(publicKey);
}

} // namespace
