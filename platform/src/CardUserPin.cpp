#include "CardUserPin.h"

#include "CardLoginUse.h"
#include "CardPinAsk.h"
#include "platform/SecureWipe.h"

#include <optional>

namespace qelwin {
namespace {

bool LoggedIn(const LibraryPtr& library, const Session& session)
{
    CK_SESSION_INFO info = {};
    return (*library)->C_GetSessionInfo(session.Handle(), &info) == CKR_OK &&
           (info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS);
}

bool LoginRequired(const LibraryPtr& library, CK_SLOT_ID slot)
{
    CK_TOKEN_INFO info = {};
    return (*library)->C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_LOGIN_REQUIRED) != 0;
}

// The answers by which a token refuses the PIN presented.
bool IsRefusal(CK_RV rv)
{
    return rv == CKR_PIN_INCORRECT || rv == CKR_PIN_INVALID || rv == CKR_PIN_LEN_RANGE || rv == CKR_PIN_LOCKED ||
           rv == CKR_PIN_EXPIRED;
}

// What tells one card from another in the same slot.
std::string TokenIdentity(const CK_TOKEN_INFO& info)
{
    return std::string(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber) +
           std::string(reinterpret_cast<const char*>(info.label), sizeof info.label);
}

// Why no PIN may be presented silently to a token of these flags; CKR_OK
// when one may.
CK_RV TriesLeft(CK_FLAGS flags)
{
    if ((flags & CKF_USER_PIN_LOCKED) != 0)
        return CKR_PIN_LOCKED;
    if ((flags & (CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY)) != 0)
        return CKR_PIN_INCORRECT;
    return CKR_OK;
}

CardLogin Answered(CK_RV rv)
{
    CardLogin result;
    result.rv = rv;
    if (rv == CKR_OK)
        result.loggedIn = true;
    else if (rv != CKR_USER_ALREADY_LOGGED_IN)
        result.outcome = CardLogin::LoginFailed;
    return result;
}

CardLogin Failed(CK_RV rv)
{
    CardLogin result;
    result.outcome = CardLogin::LoginFailed;
    result.rv = rv;
    return result;
}

} // namespace

CardUserPin::~CardUserPin() { SecureWipe(m_pin); }

CK_RV CardUserPin::Set(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& pin, bool stayLoggedIn,
                       bool* loggedIn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (loggedIn != nullptr)
        *loggedIn = false;
    Wipe(CKR_OK);
    if (pin.empty())
        return CKR_OK;
    // A check that logs in logs out again once no other use of the login
    // lasts.
    std::optional<CardLoginUse> check;
    if (!stayLoggedIn)
        check.emplace(library, slot);
    auto session = std::make_unique<Session>(library, slot);
    CK_TOKEN_INFO info = {};
    if (!session->IsOpen() || (*library)->C_GetTokenInfo(slot, &info) != CKR_OK)
        return CKR_TOKEN_NOT_PRESENT;
    CK_RV rv = CKR_OK;
    if ((info.flags & CKF_LOGIN_REQUIRED) != 0 && !LoggedIn(library, *session)) {
        // A PIN is tried only with tries to spare; the user types it then.
        rv = TriesLeft(info.flags);
        if (rv != CKR_OK)
            return rv;
        std::string presented = pin;
        rv = (*library)->C_Login(session->Handle(), CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(presented.data()),
                                 presented.size());
        SecureWipe(presented);
        if (rv == CKR_OK && check)
            check->LoggedIn();
        else if (rv == CKR_OK && loggedIn != nullptr)
            *loggedIn = true;
        if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN)
            return rv;
    }
    m_pin = pin;
    m_library = library;
    m_slot = slot;
    m_session = std::move(session);
    m_serial = TokenIdentity(info);
    return CKR_OK;
}

void CardUserPin::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Wipe(CKR_OK);
}

void CardUserPin::Wipe(CK_RV why)
{
    SecureWipe(m_pin);
    m_pin.clear();
    m_withheld = why;
    m_session.reset();
    m_serial.clear();
    // Why a PIN is withheld stays told for its token only.
    if (why == CKR_OK) {
        m_library.reset();
        m_slot = 0;
    }
}

bool CardUserPin::Belongs(const LibraryPtr& library, CK_SLOT_ID slot) const
{
    return m_library != nullptr && library == m_library && slot == m_slot;
}

CK_RV CardUserPin::MayPresent()
{
    CK_TOKEN_INFO info = {};
    CK_SESSION_INFO session = {};
    // The session the PIN was checked in ends with its card; another card
    // in the slot is another token.
    if ((*m_library)->C_GetTokenInfo(m_slot, &info) != CKR_OK || m_session == nullptr ||
        (*m_library)->C_GetSessionInfo(m_session->Handle(), &session) != CKR_OK ||
        TokenIdentity(info) != m_serial) {
        Wipe(CKR_DEVICE_REMOVED);
        return m_withheld;
    }
    return TriesLeft(info.flags);
}

CardUserPin::Login CardUserPin::LogIn(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, CK_RV& rv)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rv = CKR_OK;
    // A PIN checked on another token is none for this one.
    if ((m_pin.empty() && m_withheld == CKR_OK) || !Belongs(library, slot))
        return Login::NotSet;
    if (m_pin.empty()) {
        rv = m_withheld;
        return Login::Withheld;
    }
    rv = MayPresent();
    if (rv != CKR_OK)
        return Login::Withheld;
    std::string presented = m_pin;
    rv = (*library)->C_Login(session.Handle(), CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(presented.data()),
                             presented.size());
    SecureWipe(presented);
    if (IsRefusal(rv))
        Wipe(rv == CKR_PIN_LOCKED ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT);
    return Login::Presented;
}

CK_RV CardUserPin::Take(const LibraryPtr& library, CK_SLOT_ID slot, std::string& pin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((m_pin.empty() && m_withheld == CKR_OK) || !Belongs(library, slot))
        return CKR_OK;
    if (m_pin.empty())
        return m_withheld;
    const CK_RV rv = MayPresent();
    if (rv != CKR_OK)
        return rv;
    pin = m_pin;
    return CKR_OK;
}

void CardUserPin::Refused(CK_RV rv)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Wipe(rv == CKR_PIN_LOCKED ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT);
}

CardLogin LogInCardUser(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, CardUserPin* pin,
                        const std::string& keyName, bool mayAsk)
{
    if (!LoginRequired(library, slot) || LoggedIn(library, session))
        return CardLogin();
    CK_RV withheld = CKR_OK;
    if (pin != nullptr) {
        CK_RV rv = CKR_OK;
        const CardUserPin::Login login = pin->LogIn(library, slot, session, rv);
        if (login == CardUserPin::Login::Presented)
            return Answered(rv);
        if (login == CardUserPin::Login::Withheld)
            withheld = rv;
    }
    if (!mayAsk) {
        if (withheld != CKR_OK)
            return Failed(withheld);
        CardLogin result;
        result.outcome = CardLogin::Silent;
        return result;
    }
    std::string entered;
    const CardPinAnswer answer = AskCardPin(keyName, entered);
    if (answer != CardPinAnswer::Given) {
        if (answer == CardPinAnswer::NoWindow && withheld != CKR_OK)
            return Failed(withheld);
        CardLogin result;
        result.outcome = CardLogin::NoPin;
        return result;
    }
    const CK_RV rv = (*library)->C_Login(session.Handle(), CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(entered.data()),
                                         entered.size());
    SecureWipe(entered);
    return Answered(rv);
}

} // namespace qelwin
