// The old-certificate cleanup's windows: the automatic-deletion dialog with
// its progress lines, the choice dialog of offered objects, and the
// card-manager notice shown after the user kept a container of the older
// provider.
#pragma once

#include "GUI/ListBox.h"
#include "GUI/wxModalWindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace QelDeleteOldCertLibNS {

// Forward declarations suffice because this header uses these types only through pointers and
// references. A source file that calls into them needs their full definitions.
class DeleteCert;
class IObjectToDelete;

class AutoDelete : public QelPKI2Lib::wxModalWindow {
public:
    explicit AutoDelete(DeleteCert* engine);
    // Reads 0 until a result is stored, because m_result starts at 0.
    int16_t GetResult() const { return m_result; }

private:
    void OnButton(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnStart(wxCommandEvent& event);
    void Process(IObjectToDelete& object);
    void ShowResult();
    void Finish(int16_t result);
    void Repaint();

    // A plain pointer: destroying the dialog leaves the engine alone, so the engine has to stay
    // alive for as long as the dialog uses it.
    DeleteCert* m_deleteCert;
    wxFont m_font;
    // The control pointers do not own anything. wxWidgets destroys child windows together with
    // their parent, so they must not be deleted here as well.
    wxButton* m_okButton = nullptr;
    wxStaticText* m_resultText = nullptr;
    wxStaticText* m_messageText = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    QelPKI2Lib::NonSelectableListBox* m_list = nullptr;
    bool m_started = false;
    bool m_showNext = false;
    bool m_loaded = false;
    int m_possibleDeleted = 0;
    int16_t m_result = 0;

    // Needs a matching event table definition in exactly one source file.
    wxDECLARE_EVENT_TABLE();
};

class ChooseCert : public QelPKI2Lib::wxModalWindow {
public:
    explicit ChooseCert(DeleteCert* engine);
    void DeleteChecked();

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void FillList();

    DeleteCert* m_deleteCert;
    QelPKI2Lib::ListBoxCheckBoxes* m_list = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxCheckBox* m_keepKeys = nullptr;
    wxFont m_font;
    wxStaticText* m_messageText = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    // Shared ownership keeps these objects alive while the dialog holds them, whatever other
    // holders do.
    std::vector<std::shared_ptr<IObjectToDelete>> m_rows;
    // -1 stands for no column; ListBox::AddColumn hands out indexes from 0 upwards.
    int16_t m_containerColumn = -1;
    int16_t m_certColumn = -1;
    int16_t m_serialColumn = -1;
    int16_t m_validityColumn = -1;

    wxDECLARE_EVENT_TABLE();
};

class StartCardManager : public QelPKI2Lib::wxModalWindow {
public:
    explicit StartCardManager(DeleteCert* engine);

private:
    void OnOk(wxCommandEvent& event);
    void OnLink(wxHyperlinkEvent& event);

    DeleteCert* m_deleteCert;
    wxButton* m_okButton = nullptr;
    wxFont m_font;
    wxStaticText* m_messageText = nullptr;
    wxGenericHyperlinkCtrl* m_link = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Both run on the dialogs' GUI thread (directly when called there) and wait.
int16_t RunAutoDelete(DeleteCert& engine);
// Returns nothing, so the call itself does not tell the caller whether the user confirmed or
// cancelled.
void RunChooseCert(DeleteCert& engine);

} // namespace QelDeleteOldCertLibNS
