#include "core/ScardTransaction.h"

#include "platform/WinError.h"

namespace Tarnel {
namespace Core {

ScardTransaction::ScardTransaction() : m_result(qelwin::SCARD_E_UNEXPECTED), m_card(0), m_scard(nullptr) {}

ScardTransaction::ScardTransaction(LONG result, SCARDHANDLE card, IWinSCard* scard)
    : m_result(result), m_card(card), m_scard(scard)
{
}

ScardTransaction::~ScardTransaction() { End(); }

ScardTransaction::ScardTransaction(ScardTransaction&& other) noexcept
    : m_result(other.m_result), m_card(other.m_card), m_scard(other.m_scard)
{
    other.m_result = qelwin::SCARD_E_UNEXPECTED;
    other.m_card = 0;
}

ScardTransaction& ScardTransaction::operator=(ScardTransaction&& other) noexcept
{
    if (this != &other) {
        End();
        m_result = other.m_result;
        m_card = other.m_card;
        m_scard = other.m_scard;
        other.m_result = qelwin::SCARD_E_UNEXPECTED;
        other.m_card = 0;
    }
    return *this;
}

void ScardTransaction::End()
{
    if (m_result == qelwin::SCARD_S_SUCCESS && m_card != 0 && m_scard)
        m_scard->SCardEndTransaction(m_card, qelwin::SCARD_LEAVE_CARD);
    m_card = 0;
}

} // namespace Core
} // namespace Tarnel
