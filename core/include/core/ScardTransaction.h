// Owns one PC/SC transaction: a guard whose result is 0 ends the
// transaction (SCARD_LEAVE_CARD) when destroyed, unless released.
#pragma once

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class ScardTransaction {
public:
    ScardTransaction();
    ScardTransaction(LONG result, SCARDHANDLE card, IWinSCard* scard);
    ~ScardTransaction();
    ScardTransaction(ScardTransaction&& other) noexcept;
    ScardTransaction& operator=(ScardTransaction&& other) noexcept;
    ScardTransaction(const ScardTransaction&) = delete;
    ScardTransaction& operator=(const ScardTransaction&) = delete;

    LONG Result() const { return m_result; }
    void SetResult(LONG result) { m_result = result; }
    SCARDHANDLE Card() const { return m_card; }
    // The transaction stays open; the guard no longer ends it.
    void Release() { m_card = 0; }

private:
    void End();

    LONG m_result;
    SCARDHANDLE m_card;
    IWinSCard* m_scard;
};

} // namespace Core
} // namespace Tarnel
