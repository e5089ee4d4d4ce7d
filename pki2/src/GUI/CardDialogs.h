// The card-choice dialog, the PIN dialog with its keypad and the PIN-pad
// notice. Every text comes from the translation dictionary.
#pragma once

#include "GUI/ListBox.h"
#include "GUI/wxModalWindow.h"
#include "pki2/CardIdentifier.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class ChooseCard : public wxModalWindow {
public:
    explicit ChooseCard(std::vector<std::unique_ptr<CardIdentifier>>& cards);
    int GetSelectedIndex() const { return m_selected; }

private:
    void OnButton(wxCommandEvent& event);

    ListBox* m_list = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxStaticBoxSizer* m_listSizer = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    int16_t m_readerColumn = -1;
    int16_t m_cardColumn = -1;
    int16_t m_providerColumn = -1;
    int m_selected = 0;

    wxDECLARE_EVENT_TABLE();
};

class Pkcs11PinDialog : public wxModalWindow {
public:
    Pkcs11PinDialog(int mode, const std::string& pinName);
    ~Pkcs11PinDialog() override;
    // Moves the PIN out; the dialog keeps no copy.
    std::wstring GetPin();

private:
    void AddKeypadButton(const wxString& label);
    void OnKeypadButton(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    std::wstring m_pin;
    wxBoxSizer* m_mainSizer = nullptr;
    wxStaticBoxSizer* m_groupSizer = nullptr;
    wxGridSizer* m_keypad = nullptr;
    wxBoxSizer* m_keypadRow = nullptr;
    wxStaticText* m_message = nullptr;
    wxStaticText* m_pinLabel = nullptr;
    wxTextCtrl* m_pinText = nullptr;
    wxBoxSizer* m_labelRow = nullptr;
    wxBoxSizer* m_buttonRow = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class Pkcs11PinPadDialog : public wxModalWindow {
public:
    Pkcs11PinPadDialog(const std::string& pinName, bool change);
    // Shows the notice and returns once it is on the screen; it stays modal
    // until EndModal.
    void NonBlockShow();

private:
    void OnIdle(wxIdleEvent& event);

    wxStaticText* m_message = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    bool m_loopLeft = false;

    wxDECLARE_EVENT_TABLE();
};

// Overwrites the characters of a text before it is dropped.
void WipeText(std::wstring& text);
void WipeText(wxString& text);

} // namespace QelPKI2Lib
