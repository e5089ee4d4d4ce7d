// A certificate chooser for tests: answers with a fixed row (-1: closed)
// and keeps what it was shown; installed for its lifetime.
#pragma once

#include "platform/CryptUI.h"

class ScriptedChooser : public qelwin::CertificateDialogHandler {
public:
    explicit ScriptedChooser(int answer) : answer_(answer) { previous_ = qelwin::SetCertificateDialogHandler(this); }
    ~ScriptedChooser() override { qelwin::SetCertificateDialogHandler(previous_); }
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;
    int ChooseCertificate(const qelwin::CertificateChooserRequest& request) override {
        ++calls;
        shown = request;
        return answer_;
    }
    int calls = 0;
    qelwin::CertificateChooserRequest shown;

private:
    int answer_;
    qelwin::CertificateDialogHandler* previous_ = nullptr;
};
