// Two key sets removed at once by the Base Smart Card CSP on the simulated
// Starcos 3.7 card that the authority's minidriver serves, both removals
// having read the same container map (see AtOnce): neither leaves a record
// in the map, and a new key takes each name again. A removal logs the user
// in and out inside its card transaction.
#include "MinidriverCardSteps.h"
#include "MinidriverCardType.h"
#include "MinidriverPinDialogs.h"

#include <platform/CertContext.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiSessionKey.h>
#include <platform/LastError.h>
#include <testsupport/ForwardingSCard.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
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

// The key set of that name removed; 0 or why not.
w::DWORD DeleteKeySet(const std::string& name)
{
    w::HCRYPTPROV context = 0;
    return w::CryptAcquireContextA(&context, FullName(name).c_str(), kBaseCsp, w::PROV_RSA_FULL, w::CRYPT_DELETEKEYSET)
               ? 0
               : w::GetLastError();
}

// While it lives, the minidriver's user logins and logouts logged so far,
// counted as each card transaction of the process's PC/SC interface begins
// and ends.
class TransactionWatch : public TestSupport::ForwardingSCard {
public:
    struct Logins {
        size_t in = 0;
        size_t out = 0;
    };

    TransactionWatch() : ForwardingSCard(Tarnel::Core::GetSCardInterface()) { Tarnel::Core::SetSCardInterface(this); }
    ~TransactionWatch() override { Tarnel::Core::SetSCardInterface(nullptr); }
    TransactionWatch(const TransactionWatch&) = delete;
    TransactionWatch& operator=(const TransactionWatch&) = delete;

    // (The minidriver logs each user authentication's arguments as
    // "(PinId=1, ...", each deauthentication's as "(PinId=0x...".)
    static Logins Now() { return {MinidriverLogCount("(PinId=1, "), MinidriverLogCount("(PinId=0x")}; }

    w::LONG SCardBeginTransaction(w::SCARDHANDLE card) override
    {
        const w::LONG result = ForwardingSCard::SCardBeginTransaction(card);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_begun.push_back(Now());
        return result;
    }
    w::LONG SCardEndTransaction(w::SCARDHANDLE card, w::DWORD disposition) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended.push_back(Now());
        }
        return ForwardingSCard::SCardEndTransaction(card, disposition);
    }
    std::vector<Logins> Begun() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_begun;
    }
    std::vector<Logins> Ended() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Logins> m_begun;
    std::vector<Logins> m_ended;
};

using CardKeysDeletedAtOnce = MinidriverCardTypeTest;

// The removal logs the user in inside its card transaction, and out again
// before the transaction ends: no other program takes the user's login
// meanwhile, and none of it stays after the call.
TEST_F(CardKeysDeletedAtOnce, ARemovalsLoginIsInsideItsCardTransaction)
{
    const std::string name = "Deleted in one transaction";
    w::DWORD made = 1;
    WithPinDialogsAnswered([&] { made = MakeKeySet(name); });
    ASSERT_EQ(made, 0u);
    const TransactionWatch::Logins before = TransactionWatch::Now();
    w::DWORD deleted = 1;
    std::vector<TransactionWatch::Logins> begun, ended;
    {
        TransactionWatch watch;
        WithPinDialogsAnswered([&] { deleted = DeleteKeySet(name); });
        begun = watch.Begun();
        ended = watch.Ended();
    }
    EXPECT_EQ(deleted, 0u);
    EXPECT_TRUE(ContainerKeyModulus(std::u16string(name.begin(), name.end())).empty());
    const TransactionWatch::Logins after = TransactionWatch::Now();
    EXPECT_EQ(after.in, before.in + 1);
    EXPECT_EQ(after.out, before.out + 1) << "the login stays";
    ASSERT_FALSE(begun.empty());
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(begun.front().in, before.in) << "logged in before the transaction";
    EXPECT_EQ(ended.back().out, before.out + 1) << "logged out after the transaction";
}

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
