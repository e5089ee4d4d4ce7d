// The card core's results as library exceptions, and the PIN kind a refusal
// reports for each authentication code.
#include "certmgr/Exceptions.h"
#include "certmgr/extensions/starcos/CheckCoreResult.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <typeinfo>

using namespace QelCertMgrc;
using Extensions::Starcos::CheckCoreResult;
using Extensions::Starcos::CoreAuthCode;

namespace {

// The exception's dynamic type, CK_RV, second code and PIN kind (-9 when
// the class has none), and its message.
struct Thrown {
    const std::type_info* type = nullptr;
    CK_RV rv = 0;
    int32_t second = 0;
    int32_t pinKind = -9;
    std::wstring message;
    std::wstring description;
};

Thrown Catch(int32_t result, CoreAuthCode code)
{
    Thrown thrown;
    try {
        CheckCoreResult(result, "ReaderCardPair::Login", code);
    } catch (const Exceptions::CardError& e) {
        thrown.type = &typeid(e);
        thrown.rv = e.GetResultCode();
        thrown.second = e.GetSecondCode();
        if (auto* refused = dynamic_cast<const Exceptions::NotAuthorized*>(&e))
            thrown.pinKind = refused->GetPinKind();
        thrown.message = e.GetErrorMessage();
    } catch (const qelstd::QelException& e) {
        thrown.type = &typeid(e);
        thrown.message = e.GetErrorMessage();
        thrown.description = e.GetErrorDescription();
    } catch (const std::bad_alloc& e) {
        thrown.type = &typeid(e);
    }
    return thrown;
}

} // namespace

TEST(CheckCoreResultTest, ResultsMapToTheirExceptions)
{
    using namespace Exceptions;
    const struct {
        int32_t result;
        CoreAuthCode code;
        const std::type_info* type;
        CK_RV rv;
        int32_t second;
        int32_t pinKind;
    } cases[] = {
        {0, CoreAuthCode::UserPIN, nullptr, 0, 0, -9},
        {1, CoreAuthCode::UserPIN, nullptr, 0, 0, -9},
        {2, CoreAuthCode::UserPIN, &typeid(UserCancelled), 0, 0, -9},
        {100, CoreAuthCode::UserPIN, &typeid(std::bad_alloc), 0, 0, -9},
        {101, CoreAuthCode::UserPIN, &typeid(InvalidArgument), CKR_ARGUMENTS_BAD, 0, -9},
        {103, CoreAuthCode::UserPIN, &typeid(CardError), CKR_FUNCTION_FAILED, 0, -9},
        {107, CoreAuthCode::UserPIN, &typeid(CardError), 0x80001000, -1, -9},
        {114, CoreAuthCode::UserPIN, &typeid(CardNotRecognized), CKR_TOKEN_NOT_RECOGNIZED, 0, -9},
        {115, CoreAuthCode::UserPIN, &typeid(InvalidCardOperation), CKR_TOKEN_NOT_PRESENT, 0, -9},
        {120, CoreAuthCode::UserPIN, &typeid(CardOutOfMemory), CKR_DEVICE_MEMORY, 0, -9},
        {121, CoreAuthCode::StoragePIN, &typeid(NotAuthorized), 0x80001001, -1, NotAuthorized::FileStoragePIN},
        {122, CoreAuthCode::UserPIN, &typeid(NotAuthorized), CKR_USER_PIN_NOT_INITIALIZED, 0, NotAuthorized::UserPIN},
        {123, CoreAuthCode::PUK, &typeid(NotAuthorized), CKR_PIN_LOCKED, 0, NotAuthorized::SOPIN},
        {124, CoreAuthCode::PUK, &typeid(NotAuthorized), CKR_PIN_INCORRECT, 0, NotAuthorized::SOPIN},
        {124, CoreAuthCode::UserPIN, &typeid(NotAuthorized), CKR_PIN_INCORRECT, 0, NotAuthorized::UserPIN},
        {124, CoreAuthCode::StoragePIN, &typeid(NotAuthorized), CKR_PIN_INCORRECT, 0, NotAuthorized::FileStoragePIN},
        {127, CoreAuthCode::UserPIN, &typeid(CardError), CKR_FUNCTION_CANCELED, 0, -9},
        {133, CoreAuthCode::UserPIN, &typeid(InvalidArgument), CKR_PIN_INVALID, 0, -9},
        {125, CoreAuthCode::UserPIN, &typeid(LibraryError), 0, 0, -9},
    };
    for (const auto& c : cases) {
        Thrown thrown = Catch(c.result, c.code);
        ASSERT_EQ(thrown.type == nullptr, c.type == nullptr) << c.result;
        if (!c.type)
            continue;
        EXPECT_EQ(*thrown.type, *c.type) << c.result << " " << thrown.type->name();
        EXPECT_EQ(thrown.rv, c.rv) << c.result;
        EXPECT_EQ(thrown.second, c.second) << c.result;
        EXPECT_EQ(thrown.pinKind, c.pinKind) << c.result;
    }
    EXPECT_EQ(Catch(124, CoreAuthCode::PUK).message, L"Incorrect PIN entered");
    EXPECT_EQ(Catch(133, CoreAuthCode::UserPIN).message, L"PIN or PUK not confirming to policy");
    EXPECT_EQ(Catch(125, CoreAuthCode::UserPIN).description,
              L"Error in library TarnelCore, function ReaderCardPair::Login\nError info: ERR_CARD_CONTAINER_NAME_EXISTS");
    EXPECT_EQ(Catch(200, CoreAuthCode::UserPIN).description,
              L"Error in library TarnelCore, function ReaderCardPair::Login\nError info: 200");
}
