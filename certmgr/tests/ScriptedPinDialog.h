// A PIN dialog that answers from a script and records what it was asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "certmgr/PINDialog.h"

// Answers each PIN request with the PIN, new PIN and result fixed at construction, and logs the
// mode and PIN kind of every Show call in shown, so that a test can count the prompts afterwards.
class ScriptedPinDialog : public QelCertMgrc::PINDialog {
public:
    ScriptedPinDialog(std::wstring pin = std::wstring(), std::wstring newPin = std::wstring(), bool answer = true)
        : pin_(std::move(pin)), newPin_(std::move(newPin)), answer_(answer)
    {
    }
    bool Show(int mode, int pinKind) override
    {
        shown.push_back({mode, pinKind});
        return answer_;
    }
    std::wstring GetPIN() override { return pin_; }
    std::wstring GetNewPIN() override { return newPin_; }

    std::vector<std::pair<int, int>> shown;

private:
    std::wstring pin_;
    std::wstring newPin_;
    bool answer_;
};
