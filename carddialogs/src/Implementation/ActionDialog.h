#pragma once
// A message with an OK button and action buttons that run the caller's
// functions. GUI thread only.

#include "Dialog.h"

#include <functional>
#include <string>

class wxBoxSizer;

namespace QelCardDialogs::Implementation {

class ActionDialog : public Dialog {
public:
    ActionDialog();
    ~ActionDialog() override;

    void AddAction(std::string label, std::function<void()> action, bool closeAfter);

private:
    wxBoxSizer* actions = nullptr;
};

} // namespace QelCardDialogs::Implementation
