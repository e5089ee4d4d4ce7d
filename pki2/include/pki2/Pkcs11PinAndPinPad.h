// The PIN and PIN-pad callbacks that the PKCS#11 provider installs in every
// card it uses: the PIN comes from the library's PIN dialog, the PIN-pad
// notice shows while the reader's pad is in use.
#pragma once

#include "pki2/Export.h"

#include <certmgr/PINDialog.h>
#include <certmgr/PINPadDialog.h>

#include <memory>
#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT Pkcs11Pin : public QelCertMgrc::PINDialog {
public:
    Pkcs11Pin() = default;
    Pkcs11Pin(const Pkcs11Pin&) = delete;
    Pkcs11Pin& operator=(const Pkcs11Pin&) = delete;
    ~Pkcs11Pin() override;

    // Mode 0 (login) only; false when the user gave no PIN.
    bool Show(int mode, int pinType) override;
    // The PIN of the last prompt, wiped here once read.
    std::wstring GetPIN() override;
    std::wstring GetNewPIN() override { return m_newPin; }
    bool IsCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = true;
    std::wstring m_pin;
    std::wstring m_newPin;
};

class QELPKI2_EXPORT Pkcs11PinPad : public QelCertMgrc::PINPadDialog {
public:
    Pkcs11PinPad() = default;
    // Shows the notice without waiting (armed only).
    void Show(int mode, int pinType) override;
    void Hide() override;
    void SetArmed(bool armed);
    bool IsArmed() const { return m_armed; }

private:
    int m_mode = 0;
    int m_pinType = 0;
    bool m_armed = true;
};

// Arms the PIN pad again as it ends, when it holds one.
class QELPKI2_EXPORT Pkcs11PinPadArmGuard {
public:
    explicit Pkcs11PinPadArmGuard(Pkcs11PinPad* pinPad) : m_pinPad(pinPad) {}
    Pkcs11PinPadArmGuard(const Pkcs11PinPadArmGuard&) = delete;
    Pkcs11PinPadArmGuard& operator=(const Pkcs11PinPadArmGuard&) = delete;
    ~Pkcs11PinPadArmGuard()
    {
        if (m_pinPad)
            m_pinPad->SetArmed(true);
    }

private:
    Pkcs11PinPad* m_pinPad;
};

} // namespace QelPKI2Lib
