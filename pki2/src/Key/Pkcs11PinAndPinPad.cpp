/*
 * Two ways to ask for a card PIN: one dialog whose typed text is held until GetPIN hands it out
 * and wipes it, and one pin pad dialog that returns no text here and opens only while armed.
 * Dialogs are given the mode plus one, so mode 0 opens dialog 1.
 */
#include "pki2/Pkcs11PinAndPinPad.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2_GUI.h"

#include <platform/SecureWipe.h>

namespace QelPKI2Lib {
namespace {

const char* YesNo(bool armed) { return armed ? "YES" : "NO"; }

} // namespace

Pkcs11Pin::~Pkcs11Pin()
{
    qelwin::SecureWipe(m_pin);
    qelwin::SecureWipe(m_newPin);
}

bool Pkcs11Pin::Show(int mode, int pinType)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::Pkcs11Pin::Show", Log::LevelDebug);
    qelwin::SecureWipe(m_pin);
    qelwin::SecureWipe(m_newPin);
    // Stays true unless a PIN is typed, so the refusal of mode 1 below also counts as cancelled.
    m_cancelled = true;
    if (mode == 1) {
        Log::Error() << "Pkcs11Pin:: This pin dialog is not ready for PIN change!";
        return false;
    }
    std::wstring typed = QelPKI2_GUI::GetInstance().ShowPinDialog(mode + 1, pinType);
    m_pin = typed;
    // m_pin has its own copy by now; unwiped, these characters would remain in released memory.
    qelwin::SecureWipe(typed);
    m_cancelled = m_pin.empty();
    Log::Debug() << "Pin dialog return " << (m_cancelled ? "cancel!" : "OK!");
    return !m_cancelled;
}

std::wstring Pkcs11Pin::GetPIN()
{
    // A copy for the login; a swap would leave the characters behind in
    // the short-string buffer.
    std::wstring pin = m_pin;
    qelwin::SecureWipe(m_pin);
    return pin;
}

void Pkcs11PinPad::Show(int mode, int pinType)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::Pkcs11PinPad::Show", Log::LevelDebug);
    Log::Debug() << "Opening dialog: " << YesNo(m_armed);
    if (!m_armed)
        return;
    // Kept for Hide, which has to name the dialog that was opened.
    m_mode = mode;
    m_pinType = pinType;
    QelPKI2_GUI::GetInstance().ShowPinPadDialog(mode + 1, pinType);
}

void Pkcs11PinPad::Hide()
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::Pkcs11PinPad::Hide", Log::LevelDebug);
    Log::Debug() << "Closing dialog: " << YesNo(m_armed);
    if (m_armed)
        QelPKI2_GUI::GetInstance().HidePinPadDialog(m_mode + 1, m_pinType);
}

void Pkcs11PinPad::SetArmed(bool armed)
{
    m_armed = armed;
    Log::Debug() << "PinPadDialog is " << (armed ? "ARMED!" : "NOT ARMED!");
}

} // namespace QelPKI2Lib
