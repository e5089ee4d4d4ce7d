// "InstallRequest" through the JSON interface on the smart-card key storage
// provider (and the Base Smart Card CSP for a new key), for a key of the simulated Starcos 3.7 card that the
// authority's minidriver serves: the request that "CreateRequest" made for
// the card's key, or for a key "CreateKey" made, goes to the card as the
// certificate request of the key's container, through the minidriver. The key storage provider works over
// our PKCS#11 module; the host's card PIN prompt gives the PIN.
#include "JsonHost.h"
#include "MinidriverCardSteps.h"
#include "MinidriverCardType.h"

#include "pki2/CNGApi.h"
#include "pki2/CardIdentifier.h"
#include "pki2/PrivateKeyCNG.h"

#include <platform/CardPinPrompt.h>
#include <platform/CertContext.h>
#include <platform/CryptoApiProvider.h>
#include <platform/LastError.h>
#include <platform/WinError.h>
#include <testsupport/Hex.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/TestCertificates.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;

namespace {

const char kCardKsp[] = "Microsoft Smart Card Key Storage Provider";
const char kBaseCsp[] = "Microsoft Base Smart Card Crypto Provider";

using MinidriverTest::ModulusOf;
using MinidriverTest::Reader;

// The provider's name of the key of the minidriver's container `container`.
std::string KeyNameOf(const std::u16string& container)
{
    const std::vector<uint8_t> modulus = ContainerKeyModulus(container);
    EXPECT_FALSE(modulus.empty());
    const std::wstring provider(kCardKsp, kCardKsp + sizeof kCardKsp - 1);
    CNGApi api(provider);
    const std::string reader = Reader();
    CardIdentifier card(provider, L"card", std::wstring(reader.begin(), reader.end()));
    api.UseCard(&card);
    std::string name;
    for (const CNGApi::KeyInfo& info : api.EnumerateKeys(0)) {
        std::unique_ptr<PrivateKeyCNG> key(api.OpenKey(info.name, 0, 0));
        if (key != nullptr && ModulusOf(key->GetPublicEVP_PKEY()) == modulus)
            name.assign(info.name.begin(), info.name.end());
    }
    api.RemoveCard();
    return name;
}

class MinidriverJsonRequest : public MinidriverCardTypeTest {
protected:
    void SetUp() override
    {
        MinidriverCardTypeTest::SetUp();
        qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
            pin = "123456";
            return true;
        });
    }
    void TearDown() override
    {
        qelwin::SetCardPinPrompt(nullptr);
        MinidriverCardTypeTest::TearDown();
    }
};

TEST_F(MinidriverJsonRequest, RequestGoesToTheKeysContainerOnTheCard)
{
    const std::string name = KeyNameOf(u"Object");
    ASSERT_FALSE(name.empty()) << "no key of the container";
    Json::Value in;
    in["ProviderName"] = kCardKsp;
    in["ReaderName"] = Reader();
    in["ContainerName"] = name;
    in["KeySpec"] = 2;
    in["SignatureAlgorithmOID"] = "1.2.840.113549.1.1.11";
    in["Subject"] = Js(R"([{"OID": "CN", "Data": "Minidriver request", "DataType": 12}])");
    const JsonAnswer made = CallJson("CreateRequest", in);
    ASSERT_EQ(made.result, 0) << made.error;
    const std::string pem = made.reply["PKCS10PEM"].asString();
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "card.csr", pem);
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-in", "card.csr", "-verify", "-noout"}));

    // The request's PEM text once more in base64, as the method takes it.
    Json::Value install;
    install["ProviderName"] = kCardKsp;
    install["ReaderName"] = Reader();
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-in", "card.csr", "-out", "card.b64"}));
    const TestSupport::Bytes encoded = TestSupport::ReadFileBytes(dir / "card.b64");
    install["PKCS10PEM"] = std::string(encoded.begin(), encoded.end());
    const JsonAnswer installed = CallJson("InstallRequest", install);
    ASSERT_EQ(installed.result, 0) << installed.error;
    EXPECT_EQ(installed.reply, Json::Value(Json::objectValue));
    // The card keeps the request as the library's tools give it: the PEM
    // text's bytes, which "CreateRequest" returned.
    EXPECT_EQ(StoredRequest(L"Object"), TestSupport::ReadFileBytes(dir / "card.csr"));
}

// A key the page makes on the card, through the key storage provider or
// through the Base Smart Card CSP, is the minidriver's key of a container of
// the key's name: its request, signed by it and carrying the card's proof of
// it, goes to that container. The CSP writes and reads the key's certificate
// there and removes the container again.
struct NewKeyCase {
    const char* provider;
    const char* container;
    unsigned keyGenFlag; // the CSP's key deciphers too, as the key storage provider's does
};

class MinidriverNewKeyRequest : public MinidriverJsonRequest, public ::testing::WithParamInterface<NewKeyCase> {};

TEST_P(MinidriverNewKeyRequest, NewKeysRequestGoesToItsContainer)
{
    const NewKeyCase& c = GetParam();
    const std::u16string container(c.container, c.container + std::strlen(c.container));
    // The minidriver line sets the card's default signature key type
    // around the generation, which the minidriver does with the user's PIN.
    RememberCardPin();
    Json::Value key = RsaKeyRequest(c.provider, c.container);
    key["ReaderName"] = Reader();
    key["KeyGenFlag"] = c.keyGenFlag;
    const JsonAnswer made = CallJson("CreateKey", key);
    ASSERT_EQ(made.result, 0) << made.error;

    Json::Value in;
    in["ProviderName"] = c.provider;
    in["ReaderName"] = Reader();
    in["ContainerName"] = c.container;
    in["KeySpec"] = 2;
    in["SignatureAlgorithmOID"] = "1.2.840.113549.1.1.11";
    in["Subject"] = Js(R"([{"OID": "CN", "Data": "Page request", "DataType": 12}])");
    in["Attributes"]["TarnelCardInfo"] = true;
    const JsonAnswer request = CallJson("CreateRequest", in);
    ASSERT_EQ(request.result, 0) << request.error;
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "page.csr", request.reply["PKCS10PEM"].asString());
    // Signed by the key of the minidriver's container of the key's name.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-in", "page.csr", "-verify", "-noout"}));
    ASSERT_TRUE(
        TestSupport::OpenSsl(dir, {"req", "-in", "page.csr", "-noout", "-modulus", "-out", "page.modulus"}));
    const std::vector<uint8_t> modulus = ContainerKeyModulus(container);
    ASSERT_FALSE(modulus.empty()) << "no container of the key's name";
    const TestSupport::Bytes printed = TestSupport::ReadFileBytes(dir / "page.modulus");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "Modulus=" + TestSupport::ToHex(modulus) + "\n");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-in", "page.csr", "-out", "page.b64"}));
    const TestSupport::Bytes encoded = TestSupport::ReadFileBytes(dir / "page.b64");
    Json::Value install;
    install["ProviderName"] = c.provider;
    install["ReaderName"] = Reader();
    install["PKCS10PEM"] = std::string(encoded.begin(), encoded.end());
    const JsonAnswer installed = CallJson("InstallRequest", install);
    ASSERT_EQ(installed.result, 0) << installed.error;
    EXPECT_EQ(StoredRequest(std::wstring(container.begin(), container.end())),
              TestSupport::ReadFileBytes(dir / "page.csr"));
    if (std::strcmp(c.provider, kBaseCsp) != 0) {
        RemoveContainer(container);
        return;
    }
    // The key's certificate, of an authority on the card, through the CSP.
    PutRootOnCard(TestSupport::MakeRoot(dir, "authority", "Card CSP Authority"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-in", "page.csr", "-pubkey", "-noout", "-out", "page.pub"}));
    const std::vector<uint8_t> issued = TestSupport::IssueForKey(dir, "page.pub", "authority", "/CN=Card CSP holder");
    const std::string full = "\\\\.\\" + Reader() + "\\" + c.container;
    qelwin::HCRYPTPROV context = 0;
    ASSERT_TRUE(qelwin::CryptAcquireContextA(&context, full.c_str(), kBaseCsp, qelwin::PROV_RSA_FULL, 0));
    qelwin::HCRYPTKEY cardKey = 0;
    ASSERT_TRUE(qelwin::CryptGetUserKey(context, qelwin::AT_KEYEXCHANGE, &cardKey));
    qelwin::DWORD size = 0;
    EXPECT_FALSE(qelwin::CryptGetKeyParam(cardKey, qelwin::KP_CERTIFICATE, nullptr, &size, 0));
    EXPECT_EQ(qelwin::GetLastError(), static_cast<uint32_t>(qelwin::SCARD_E_NO_SUCH_CERTIFICATE));
    EXPECT_TRUE(qelwin::CryptSetKeyParam(cardKey, qelwin::KP_CERTIFICATE, issued.data(), 0))
        << std::hex << qelwin::GetLastError();
    std::vector<uint8_t> read(8192);
    size = static_cast<qelwin::DWORD>(read.size());
    EXPECT_TRUE(qelwin::CryptGetKeyParam(cardKey, qelwin::KP_CERTIFICATE, read.data(), &size, 0))
        << std::hex << qelwin::GetLastError();
    read.resize(size);
    EXPECT_EQ(read, issued);
    qelwin::CryptDestroyKey(cardKey);
    qelwin::CryptReleaseContext(context, 0);

    ASSERT_TRUE(qelwin::CryptAcquireContextA(&context, full.c_str(), kBaseCsp, qelwin::PROV_RSA_FULL,
                                             qelwin::CRYPT_DELETEKEYSET))
        << std::hex << qelwin::GetLastError();
    EXPECT_TRUE(ContainerKeyModulus(container).empty());
    EXPECT_FALSE(qelwin::CryptAcquireContextA(&context, full.c_str(), kBaseCsp, qelwin::PROV_RSA_FULL, 0));
    EXPECT_EQ(qelwin::GetLastError(), static_cast<uint32_t>(qelwin::NTE_BAD_KEYSET));
}

INSTANTIATE_TEST_SUITE_P(Providers, MinidriverNewKeyRequest,
                         ::testing::Values(NewKeyCase{kCardKsp, "Page key", 1}, NewKeyCase{kBaseCsp, "Page csp key", 2}),
                         [](const ::testing::TestParamInfo<NewKeyCase>& info) {
                             return std::string(info.param.provider == kCardKsp ? "KeyStorage" : "BaseCsp");
                         });

} // namespace
