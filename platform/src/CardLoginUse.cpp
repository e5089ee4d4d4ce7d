#include "CardLoginUse.h"

#include "platform/ProcessEnd.h"

#include <map>
#include <mutex>
#include <utility>

namespace qelwin {
namespace {

struct TokenUse {
    int uses = 0;
    bool loggedIn = false;
};

using TokenKey = std::pair<const Pkcs11Library*, CK_SLOT_ID>;

// Never destroyed: a use may end while the process ends.
std::mutex& UsesMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::map<TokenKey, TokenUse>& Uses()
{
    static auto* const uses = new std::map<TokenKey, TokenUse>;
    return *uses;
}

} // namespace

CardLoginUse::CardLoginUse(const LibraryPtr& library, CK_SLOT_ID slot) : m_library(library), m_slot(slot)
{
    std::lock_guard<std::mutex> lock(UsesMutex());
    ++Uses()[{m_library.get(), m_slot}].uses;
}

void CardLoginUse::LoggedIn()
{
    std::lock_guard<std::mutex> lock(UsesMutex());
    Uses()[{m_library.get(), m_slot}].loggedIn = true;
}

CardLoginUse::~CardLoginUse()
{
    std::lock_guard<std::mutex> lock(UsesMutex());
    auto use = Uses().find({m_library.get(), m_slot});
    if (use == Uses().end() || --use->second.uses != 0)
        return;
    const bool logOut = use->second.loggedIn;
    Uses().erase(use);
    // A use that ends while the process ends leaves the module alone.
    if (logOut && !ProcessEnding()) {
        Session session(m_library, m_slot);
        if (session.IsOpen())
            (*m_library)->C_Logout(session.Handle());
    }
}

} // namespace qelwin
