// The hash factory and the PSS parameter check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "entry/Pkcs11Provider.h"
#include "logging/Pkcs11Log.h"

using Tarnel::Pkcs11::Pkcs11Provider;

TEST(ProviderHashes, FactoryMakesEachCoreKindAndNothingElse)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    struct Row {
        uint32_t kind;
        uint32_t length;
        uint8_t firstByte; // of the digest of "abc"
    };
    for (const Row& row : {Row{1, 16, 0x90}, Row{2, 20, 0xA9}, Row{3, 28, 0x23}, Row{4, 32, 0xBA}, Row{5, 48, 0xCB},
                           Row{6, 64, 0xDD}}) {
        SCOPED_TRACE(row.kind);
        std::unique_ptr<Tarnel::Core::Hash> hash = Pkcs11Provider::CreateHash(row.kind);
        ASSERT_NE(hash, nullptr);
        hash->Update(abc, sizeof(abc));
        EXPECT_EQ(hash->GetValue()[0], row.firstByte);
    }
    EXPECT_NE(Pkcs11Provider::CreateHash(7), nullptr) << "the mark of unhashed data";
    EXPECT_EQ(Pkcs11Provider::CreateHash(8), nullptr);
    EXPECT_EQ(Pkcs11Provider::CreateHash(0xFFFFFFFF), nullptr);
}

TEST(ProviderHashes, PssParameterTable)
{
    char pattern[] = "/tmp/qel-pkcs11-pss-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    Tarnel::Pkcs11::SetUpLogChannels(pattern, 3, 0);
    struct Row {
        CK_RSA_PKCS_PSS_PARAMS params;
        CK_ULONG length;
        CK_RV rv;
        uint32_t kind;
        const char* line;
    };
    const CK_ULONG size = sizeof(CK_RSA_PKCS_PSS_PARAMS);
    const Row rows[] = {
        {{CKM_SHA256, CKG_MGF1_SHA256, 32}, size, CKR_OK, 4, nullptr},
        {{CKM_SHA_1, CKG_MGF1_SHA1, 20}, size, CKR_OK, 2, nullptr},
        {{CKM_SHA512, CKG_MGF1_SHA512, 64}, size, CKR_OK, 6, nullptr},
        {{CKM_SHA256, CKG_MGF1_SHA1, 32}, size, CKR_MECHANISM_PARAM_INVALID, 8,
         "Mgf must be the same as hash and salt length must be the same as the digest size"},
        {{CKM_SHA384, CKG_MGF1_SHA384, 32}, size, CKR_MECHANISM_PARAM_INVALID, 8,
         "Mgf must be the same as hash and salt length must be the same as the digest size"},
        {{CKM_MD5, CKG_MGF1_SHA1, 16}, size, CKR_MECHANISM_PARAM_INVALID, 8, "Unsupported hash algorithm"},
        {{CKM_SHA256, CKG_MGF1_SHA256, 32}, 12, CKR_MECHANISM_PARAM_INVALID, 8, "PSS parameter length is wrong"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.params.hashAlg);
        CK_RSA_PKCS_PSS_PARAMS params = row.params;
        CK_MECHANISM mechanism = {CKM_RSA_PKCS_PSS, &params, row.length};
        uint32_t kind = 99;
        EXPECT_EQ(Pkcs11Provider::CheckPssParams(mechanism, kind), row.rv);
        EXPECT_EQ(kind, row.kind);
        if (row.line != nullptr) {
            std::ifstream in(pattern);
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(log.rfind(row.line), std::string::npos);
        }
    }
    CK_MECHANISM none = {CKM_RSA_PKCS_PSS, nullptr, size};
    uint32_t kind = 0;
    EXPECT_EQ(Pkcs11Provider::CheckPssParams(none, kind), static_cast<CK_RV>(CKR_MECHANISM_PARAM_INVALID));
    std::remove(pattern);
}
