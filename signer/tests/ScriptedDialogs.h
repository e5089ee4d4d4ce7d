// A dialog host for tests: keeps the controls' state of the shown dialog,
// runs the handler's initialisation and then a script of commands, and
// answers the code the dialog ended with, or kStillOpen when the script ran
// out first. Installed for its lifetime.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "signer/TDialogHost.h"

class ScriptedControls : public TDialogControls {
public:
    struct Control {
        std::u16string text;
        bool shown = true;
        bool enabled = true;
        int up = 0;
        uint32_t colour = 0;
        int weight = 400;
        std::vector<std::u16string> list;
        int selected = -1;
    };
    void SetTitle(const std::u16string& text) override { title = text; }
    void SetText(int id, const std::u16string& text) override { controls[id].text = text; }
    std::u16string GetText(int id) const override { return Find(id).text; }
    void Show(int id, bool shown) override { controls[id].shown = shown; }
    bool IsShown(int id) const override { return Find(id).shown; }
    void Enable(int id, bool enabled) override { controls[id].enabled = enabled; }
    bool IsEnabled(int id) const override { return Find(id).enabled; }
    void MoveUp(int id, int height) override { controls[id].up += height; }
    void Shrink(int height) override { shrunk += height; }
    void SetColour(int id, uint32_t colour) override { controls[id].colour = colour; }
    void SetWeight(int id, int weight) override { controls[id].weight = weight; }
    void ListClear(int id) override {
        controls[id].list.clear();
        controls[id].selected = -1;
    }
    void ListAdd(int id, const std::u16string& text) override { controls[id].list.push_back(text); }
    size_t ListCount(int id) const override { return Find(id).list.size(); }
    int ListSelected(int id) const override { return Find(id).selected; }
    void ListSelect(int id, int index) override { controls[id].selected = index; }
    void End(int code) override {
        ended = true;
        result = code;
    }
    qelwin::HWND Window() const override { return nullptr; }

    const Control& Find(int id) const {
        static const Control none;
        auto it = controls.find(id);
        return it == controls.end() ? none : it->second;
    }

    std::u16string title;
    std::map<int, Control> controls;
    int shrunk = 0;
    bool ended = false;
    int result = 0;
};

class ScriptedDialogHost : public TDialogHost {
public:
    // One step: a command, or a change made as the user would (a selection).
    struct Step {
        Step(int command, int note = TDialogHandler::kClicked, std::function<void(ScriptedControls&)> change = {})
            : id(command), notification(note), before(std::move(change)) {}
        int id;
        int notification;
        std::function<void(ScriptedControls&)> before;
    };
    ScriptedDialogHost() { previous_ = SetDialogHost(this); }
    ~ScriptedDialogHost() override { SetDialogHost(previous_); }
    ScriptedDialogHost(const ScriptedDialogHost&) = delete;
    ScriptedDialogHost& operator=(const ScriptedDialogHost&) = delete;

    int Run(int id, qelwin::HWND, TDialogHandler& handler) override {
        templateId = id;
        shown = ScriptedControls();
        handler.OnInit(shown);
        for (const Step& step : script) {
            if (shown.ended)
                break;
            if (step.before)
                step.before(shown);
            handler.OnCommand(shown, step.id, step.notification);
            if (inspect)
                inspect(shown);
        }
        return shown.ended ? shown.result : kStillOpen;
    }

    static constexpr int kStillOpen = -2;
    std::vector<Step> script;
    // Called after each step.
    std::function<void(const ScriptedControls&)> inspect;
    int templateId = 0;
    ScriptedControls shown;

private:
    TDialogHost* previous_ = nullptr;
};
