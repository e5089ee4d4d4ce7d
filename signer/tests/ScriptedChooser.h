// A certificate chooser and viewer for tests: answers with a fixed row (-1:
// closed) and keeps what it was shown, counts the certificates viewed;
// installed for its lifetime.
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
    int ViewCertificate(qelwin::HWND, const qelwin::CertContext& certificate) override {
        ++views;
        viewed = certificate.Encoded();
        return viewAnswer;
    }
    int calls = 0;
    qelwin::CertificateChooserRequest shown;
    int views = 0;
    qelwin::CertBytes viewed;
    int viewAnswer = kShown;

private:
    int answer_;
    qelwin::CertificateDialogHandler* previous_ = nullptr;
};
