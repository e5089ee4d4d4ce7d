// Two key sets removed at once by the Base Smart Card CSP on the simulated
// Starcos 3.7 card that the authority's minidriver serves, both removals
// having read the same container map (see AtOnce): neither leaves a record
// in the map, and a new key takes each name again.
#include "MinidriverCardSteps.h"
#include "MinidriverCardType.h"
#include "MinidriverPinDialogs.h"

#include <platform/CertContext.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/LastError.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace w = qelwin;
using MinidriverTest::AtOnce;
using MinidriverTest::WithPinDialogsAnswered;

const char kBaseCsp[] = "Microsoft Base Smart Card Crypto Provider";

std::string FullName(const std::string& name)
{
    return "\\\\.\\" + MinidriverTest::Reader() + "\\" + name;
}

// A new key set of that name with an exchange key the card makes; 0 or why not.
w::DWORD MakeKeySet(const std::string& name)
{
    w::HCRYPTPROV context = 0;
    if (!w::CryptAcquireContextA(&context, FullName(name).c_str(), kBaseCsp, w::PROV_RSA_FULL, w::CRYPT_NEWKEYSET))
        return w::GetLastError();
    w::HCRYPTKEY key = 0;
    const bool made = w::CryptGenKey(context, w::AT_KEYEXCHANGE, 2048u << 16, &key);
    const w::DWORD error = made ? 0 : w::GetLastError();
    if (made)
        w::CryptDestroyKey(key);
    w::CryptReleaseContext(context, 0);
    return error;
}

using CardKeysDeletedAtOnce = MinidriverCardTypeTest;

TEST_F(CardKeysDeletedAtOnce, LeaveNoRecordAndTheirNamesCanBeTakenAgain)
{
    const std::string names[2] = {"Deleted at once 1", "Deleted at once 2"};
    for (const std::string& name : names) {
        w::DWORD made = 1;
        WithPinDialogsAnswered([&] { made = MakeKeySet(name); });
        ASSERT_EQ(made, 0u) << name;
    }

    struct Deletion {
        bool deleted = false;
        w::DWORD error = 0;
    } deletions[2];
    std::vector<std::function<void()>> calls;
    for (size_t i = 0; i < 2; ++i)
        calls.push_back([&deletions, &names, i] {
            w::HCRYPTPROV context = 0;
            deletions[i].deleted = w::CryptAcquireContextA(&context, FullName(names[i]).c_str(), kBaseCsp,
                                                           w::PROV_RSA_FULL, w::CRYPT_DELETEKEYSET);
            deletions[i].error = w::GetLastError();
        });
    AtOnce(calls);

    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const std::u16string container(names[i].begin(), names[i].end());
        EXPECT_TRUE(deletions[i].deleted) << std::hex << deletions[i].error;
        EXPECT_TRUE(ContainerKeyModulus(container).empty()) << "a record of the removed key set";
        w::DWORD again = 1;
        WithPinDialogsAnswered([&] { again = MakeKeySet(names[i]); });
        EXPECT_EQ(again, 0u) << "the name is still taken";
        if (again == 0)
            WithPinDialogsAnswered([&container] { RemoveContainer(container); });
    }
}

} // namespace
