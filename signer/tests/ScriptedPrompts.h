// A prompt handler for tests: it answers every message box with `answer`,
// chooses `chosen` (none when empty) and keeps every request.
#pragma once

#include <string>
#include <vector>

#include "platform/Prompts.h"

class ScriptedPrompts : public qelwin::PromptHandler {
public:
    ScriptedPrompts() { qelwin::SetPromptHandler(this); }
    ~ScriptedPrompts() override { qelwin::SetPromptHandler(nullptr); }
    int MessageBox(const qelwin::MessageBoxRequest& request) override {
        boxes.push_back(request);
        return answer;
    }
    bool ChooseFile(const qelwin::FileChooserRequest& request, std::u16string& path) override {
        choosers.push_back(request);
        path = chosen;
        return !chosen.empty();
    }
    int answer = 6;
    std::u16string chosen;
    std::vector<qelwin::MessageBoxRequest> boxes;
    std::vector<qelwin::FileChooserRequest> choosers;
};
