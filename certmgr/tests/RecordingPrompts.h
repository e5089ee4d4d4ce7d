// Prompts that record what reaches them: the application's PIN-pad dialog
// and a stand-in for the program core's built-in prompt.
#pragma once

#include <utility>
#include <vector>

#include "certmgr/PINPadDialog.h"
#include "core/SPEDlgImpl.h"

class RecordingDialog : public QelCertMgrc::PINPadDialog {
public:
    void Show(int mode, int pinKind) override { shown.push_back({mode, pinKind}); }
    void Hide() override { ++hidden; }
    std::vector<std::pair<int, int>> shown;
    int hidden = 0;
};

class DefaultPrompt : public Tarnel::Core::SPEDlgImpl {
public:
    void Show(int, int, Tarnel::Core::HWND) override { ++shown; }
    void Hide() override {}
    int shown = 0;
};
