#pragma once
// A modal choice of one text out of several, with radio buttons.
// GUI thread only.

#include "Dialog.h"

#include <string>
#include <vector>

namespace QelCardDialogs::Implementation {

class ChoiceDialog : public Dialog {
public:
    explicit ChoiceDialog(std::vector<std::string> choices);
    ~ChoiceDialog() override;

    unsigned int GetSelection() const { return selection; }

private:
    void StoreSelection();

    std::vector<std::string> choices;
    unsigned int selection = 0;
};

} // namespace QelCardDialogs::Implementation
