/*
 * Removes old certificates and key containers through two dialogs, one that deletes on its own and
 * one where the user checks the rows, and asks before a container of the older provider goes. The
 * functions at the end of the code and GUIManager's question move to the GUI thread through
 * OnGuiThread and return when their window is done. DeleteCert supplies the objects, the texts and
 * the shared count of deletions; the dialogs hold a plain pointer to it, so it must outlive them.
 * AutoDelete ends with 1 when objects remain to be offered by hand, otherwise with 0.
 */
#include "GUI/DeleteOldDialogs.h"

#include "DeleteOld/ObjectsToDelete.h"
#include "GUI/GuiThreadCall.h"

#include "pki2/DeleteCert.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <platform/CardManagerLauncher.h>

#include <wx/generic/hyperlink.h>
#include <wx/msgdlg.h>

#include <sys/stat.h>

namespace QelDeleteOldCertLibNS {

using QelPKI2Lib::Log::Debug;

namespace {

constexpr long kDialogStyle = wxDEFAULT_DIALOG_STYLE;

// Both events put the deletion in the queue, so the idle or button handler that asks for it
// returns before the long work begins.
wxDEFINE_EVENT(EVT_AUTO_DELETE_START, wxCommandEvent);
wxDEFINE_EVENT(EVT_CHOOSE_CERT_DELETE, wxCommandEvent);

// The card-manager notice is shown once per process.
bool g_cardManagerNoticeShown = false;

// The main message: the translated operation in the text's one "%s".
std::wstring MainMessage(const DeleteCert& engine)
{
    return engine.TranslateFormatW("MainMsg", QelPKI2Lib::Utils::MultiByte2WideChar(engine.GetOperation(), "UTF-8"));
}

// The card manager's program, when it is installed.
std::string CardManagerProgram()
{
    std::string folder = qelwin::GetTarnelMgrInstallLocation();
    // Only an absolute path is accepted, and testing for empty first keeps folder[0] and back()
    // valid. Both "/opt/x" and "/opt/x/" lead to "/opt/x/TarnelMgr".
    if (folder.empty() || folder[0] != '/')
        return std::string();
    if (folder.back() != '/')
        folder += '/';
    const std::string program = folder + "TarnelMgr";
    struct stat info {};
    // A directory of that name does not count as the program, while a symbolic link to a regular
    // file does, since stat follows links.
    return stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? program : std::string();
}

// On the dialogs' GUI thread, started first when needed.
template <typename F>
auto OnGuiThread(F fn) -> decltype(fn())
{
    // A caller already on the GUI thread needs no start. The functions passed in capture their
    // caller's locals by reference, which relies on CallOnGuiThread returning only after they have
    // run.
    if (!QelCardDialogs::TheGUIThread().IsGuiThread())
        QelPKI2Lib::QelPKI2_GUI::Initialize();
    return QelPKI2Lib::CallOnGuiThread(fn);
}

} // namespace

// The automatic dialog ------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AutoDelete, QelPKI2Lib::wxModalWindow)
    EVT_BUTTON(wxID_OK, AutoDelete::OnButton)
    EVT_BUTTON(wxID_CANCEL, AutoDelete::OnButton)
    EVT_IDLE(AutoDelete::OnIdle)
wxEND_EVENT_TABLE()

AutoDelete::AutoDelete(DeleteCert* engine)
    : wxModalWindow(nullptr, wxID_ANY, engine->TranslateW("Caption"), wxDefaultPosition, wxSize(600, 350),
                    kDialogStyle | wxSTAY_ON_TOP, "modalwindow"),
      m_deleteCert(engine)
{
    Bind(EVT_AUTO_DELETE_START, &AutoDelete::OnStart, this);
    m_messageText = new wxStaticText(this, wxID_ANY, MainMessage(*engine), wxDefaultPosition, wxSize(-1, 50), 0,
                                     "staticText");
    m_font = m_messageText->GetFont();
    m_font.SetPointSize(10);
    m_messageText->SetFont(m_font);
    // The 40 are the two side borders of 20 given to the sizer below: a client width of 600 wraps
    // the text at 560.
    m_messageText->Wrap(GetClientSize().GetWidth() - 40);
    m_list = new QelPKI2Lib::NonSelectableListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 130), m_font);
    // This line stays open until OnStart has loaded the provider and appends " OK" to it.
    m_list->AddLine(std::wstring(engine->TranslateW("AutoDelMsgLoad")) + L"...");
    m_resultText = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    // The result text and the OK button stay hidden until ShowResult, so there is no button to
    // press while objects are being deleted.
    m_resultText->Hide();
    m_okButton = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(80, 22), 0, wxDefaultValidator, "button");
    m_okButton->Hide();

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(m_messageText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    m_mainSizer->Add(m_list, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    m_mainSizer->Add(m_resultText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    m_mainSizer->AddSpacer(10);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSizer->AddStretchSpacer();
    m_buttonSizer->Add(m_okButton);
    m_mainSizer->Add(m_buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

void AutoDelete::OnButton(wxCommandEvent& /*event*/)
{
    Finish(m_showNext ? 1 : 0);
}

void AutoDelete::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // Waits until the window is on the screen, so that the user sees the progress lines from the
    // start.
    if (m_started || !IsShown())
        return;
    // Set before the event is queued: more idle events can arrive before and during OnStart, and
    // none of them may start the deletion again.
    m_started = true;
    wxQueueEvent(this, new wxCommandEvent(EVT_AUTO_DELETE_START));
}

// OnStart keeps the event loop busy, so progress would not show by itself. Layout comes first to
// place the controls, Refresh marks the window as dirty, Update paints it at once, and the yield
// lets waiting events through.
void AutoDelete::Repaint()
{
    Layout();
    Refresh();
    Update();
    YieldEventLoop();
}

// RunAutoDelete reads m_result through GetResult, so it is set before the dialog is asked to
// close.
void AutoDelete::Finish(int16_t result)
{
    m_result = result;
    CallAfter([this]() { EndModal(m_result); });
}

void AutoDelete::OnStart(wxCommandEvent& /*event*/)
{
    // Without the provider there is nothing to go through; the dialog then shows the failure and
    // waits for OK.
    m_loaded = m_deleteCert->LoadCSP();
    if (!m_loaded) {
        ShowResult();
        return;
    }
    m_list->AppendToLastLine(L" OK");
    m_list->AddEmptyLine();
    Repaint();
    for (const std::shared_ptr<Cert>& cert : m_deleteCert->GetCerts())
        Process(*cert);
    // With the older provider a container is handled as one object; otherwise each object inside
    // it is judged and deleted by itself.
    const bool old = m_deleteCert->IsOldTarnelCSP();
    for (const std::shared_ptr<Container>& container : m_deleteCert->GetContainers()) {
        if (old) {
            Process(*container);
            continue;
        }
        for (const std::shared_ptr<IObjectToDelete>& object : container->GetObjects())
            Process(*object);
    }
    const int deleted = m_deleteCert->GetDeletedCounter();
    // One deletion is enough when GetBefore() is true, otherwise it takes two. With a count of 1
    // the dialog closes at once in the first case and goes on to the checks below in the second.
    const bool enough = (m_deleteCert->GetBefore() && deleted >= 1) || deleted > 1;
    Debug() << "m_possibleDeleted == " << m_possibleDeleted << " m_showNext == " << (m_showNext ? 1 : 0)
            << " atleastTwo == " << (enough ? 1 : 0);
    // Enough deletions close the dialog with 0. If nothing qualified for automatic deletion but
    // something can be offered, it closes with 1. In the remaining cases the result is shown, and
    // OnButton picks 1 or 0 from m_showNext.
    if (enough)
        Finish(0);
    else if (m_possibleDeleted == 0 && m_showNext)
        Finish(1);
    else
        ShowResult();
}

void AutoDelete::Process(IObjectToDelete& object)
{
    // Once set, the flag stays set for the whole run. It is taken before the check for automatic
    // deletion, so objects that this dialog leaves alone count too.
    if (!m_showNext)
        m_showNext = object.IsToOffer();
    if (!object.IsToDeleteAutomatically())
        return;
    // Counts attempts, not successes; OnStart uses it to tell "nothing to do" from "tried and
    // failed".
    ++m_possibleDeleted;
    Repaint();
    std::wstring line = m_deleteCert->TranslateW("AutoDelMsgRem");
    object.AppendDescription(line);
    line += L"\"" + object.GetDisplayName() + L"\"...";
    m_list->AddLine(line);
    // The argument is the choice to keep the keys, which this dialog does not offer. The result is
    // a number of deletions, so one object can raise the shared counter by more than 1; below 1
    // means it was not removed.
    const int count = object.Delete(false);
    if (count < 1) {
        m_list->AppendToLastLine(L" " + std::wstring(m_deleteCert->TranslateW("NotRemoved")));
    } else {
        m_deleteCert->AddDeletedCounter(count);
        m_list->AppendToLastLine(L" OK");
    }
    Repaint();
}

void AutoDelete::ShowResult()
{
    // Colour and text depend on whether the provider was loaded. An object that could not be
    // removed is reported in its own list line instead.
    const wxColour colour = m_loaded ? wxColour(0, 128, 0) : wxColour(255, 0, 0);
    const std::wstring text = m_deleteCert->TranslateW(m_loaded ? "AutoDelResultSuc" : "AutoDelResultFail");
    Debug() << "Showing result: " << (m_loaded ? "SUCCESS" : "FAILED") << ".";
    wxFont bold = m_font;
    bold.SetPointSize(12);
    bold.MakeBold();
    m_resultText->SetFont(bold);
    m_resultText->SetForegroundColour(colour);
    m_resultText->SetLabel(text);
    m_okButton->SetFocus();
    m_okButton->SetDefault();
    m_resultText->Show();
    m_okButton->Show();
    // Needed after Show, since a sizer gives no room to hidden controls.
    Layout();
}

// The choice dialog ---------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ChooseCert, QelPKI2Lib::wxModalWindow)
    EVT_BUTTON(wxID_OK, ChooseCert::OnOk)
    EVT_BUTTON(wxID_CANCEL, ChooseCert::OnCancel)
wxEND_EVENT_TABLE()

ChooseCert::ChooseCert(DeleteCert* engine)
    : wxModalWindow(nullptr, wxID_ANY, engine->TranslateW("Caption"), wxDefaultPosition, wxSize(620, 400),
                    kDialogStyle | wxSTAY_ON_TOP, "modalwindow"),
      m_deleteCert(engine)
{
    Bind(EVT_CHOOSE_CERT_DELETE, &ChooseCert::OnDelete, this);
    // Certificates come first, then containers. The index in m_rows is the row number in the list,
    // and DeleteChecked depends on that.
    for (const std::shared_ptr<Cert>& cert : engine->GetCerts())
        if (cert->IsToOffer())
            m_rows.push_back(cert);
    for (const std::shared_ptr<Container>& container : engine->GetContainers())
        if (container->IsToOffer())
            m_rows.push_back(container);

    m_messageText = new wxStaticText(this, wxID_ANY, MainMessage(*engine), wxDefaultPosition, wxDefaultSize, 0,
                                     "staticText");
    m_font = m_messageText->GetFont();
    m_font.SetPointSize(10);
    m_messageText->SetFont(m_font);
    m_messageText->Wrap(GetClientSize().GetWidth() - 20);
    m_list = new QelPKI2Lib::ListBoxCheckBoxes(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 250), wxLC_REPORT,
                                               wxDefaultValidator, "listCtrl");
    m_containerColumn = static_cast<int16_t>(m_list->AddColumn(engine->TranslateW("ContainerName"), 190));
    m_certColumn = static_cast<int16_t>(m_list->AddColumn(engine->TranslateW("Cert"), 140));
    m_serialColumn = static_cast<int16_t>(m_list->AddColumn(engine->TranslateW("SerialNum"), 90));
    m_validityColumn = static_cast<int16_t>(m_list->AddColumn(engine->TranslateW("CertValidation"), 150));
    FillList();

    m_okButton = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(80, 22), 0, wxDefaultValidator, "button");
    m_okButton->SetFocus();
    m_okButton->SetDefault();
    m_cancelButton = new wxButton(this, wxID_CANCEL, engine->TranslateW("BtnCancel"), wxDefaultPosition,
                                  wxSize(80, 22), 0, wxDefaultValidator, "button");
    m_keepKeys = new wxCheckBox(this, wxID_ANY, engine->TranslateW("KeepKeys"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "check");

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(m_messageText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_mainSizer->Add(m_list, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_mainSizer->AddSpacer(10);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSizer->Add(m_keepKeys);
    m_buttonSizer->AddStretchSpacer();
    m_buttonSizer->Add(m_okButton);
    m_buttonSizer->AddSpacer(20);
    m_buttonSizer->Add(m_cancelButton);
    m_mainSizer->Add(m_buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

void ChooseCert::FillList()
{
    // Every object has its row, unchecked: one without column texts shows
    // its name.
    for (const std::shared_ptr<IObjectToDelete>& row : m_rows) {
        std::vector<std::wstring> texts = row->GetColumnTexts();
        if (texts.empty())
            texts.push_back(row->GetDisplayName());
        m_list->AddRow(texts);
        // AddRow appends, so the new row is the last one: with 3 items its index is 2.
        m_list->SetRowImage(m_list->GetItemCount() - 1, QelPKI2Lib::ListBoxCheckBoxes::Unchecked);
    }
}

void ChooseCert::OnOk(wxCommandEvent& /*event*/)
{
    wxQueueEvent(this, new wxCommandEvent(EVT_CHOOSE_CERT_DELETE));
}

void ChooseCert::OnCancel(wxCommandEvent& /*event*/)
{
    CallAfter([this]() { EndModal(0); });
}

void ChooseCert::OnDelete(wxCommandEvent& /*event*/)
{
    DeleteChecked();
}

void ChooseCert::DeleteChecked()
{
    const bool keepKeys = m_keepKeys->GetValue();
    const std::vector<int> checked = m_list->GetCheckedRows();
    // With nothing checked the dialog stays open for another try.
    if (checked.empty())
        return;
    std::wstring message;
    try {
        std::vector<size_t> done;
        for (int index : checked) {
            // An exception here ends the whole pass: rows already deleted stay counted, the
            // message stays empty, and the dialog still closes.
            const int count = m_rows.at(static_cast<size_t>(index))->Delete(keepKeys);
            if (count > 0) {
                m_deleteCert->AddDeletedCounter(count);
                done.push_back(static_cast<size_t>(index));
            }
        }
        // Compares the rows removed with the rows checked: 0 of 3 gives "NothingDelete", 3 of 3
        // "SuccessDelete", and 2 of 3 "SomeDelete".
        if (done.empty())
            message = m_deleteCert->TranslateW("NothingDelete");
        else if (done.size() == checked.size())
            message = m_deleteCert->TranslateW("SuccessDelete");
        else
            message = m_deleteCert->TranslateW("SomeDelete");
        if (!done.empty() && done.size() < m_rows.size()) {
            // Erases from the back so that the remaining indices stay right, given that the
            // checked rows come in ascending order. With rows 1 and 3 done, 3 goes first; erasing
            // 1 first would move row 3 to index 2.
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                if (*it < m_rows.size())
                    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*it));
            // The list is still on the screen behind the message box, so it is rebuilt from the
            // shortened m_rows. FillList only appends, hence the Clear.
            m_list->Clear();
            FillList();
        }
    } catch (const QelPKI2Lib::QelPKI2Exception& e) {
        QelPKI2Lib::Log::Error() << e.ToString();
    } catch (...) {
        QelPKI2Lib::Log::Error() << "Unspecified exception caught in ChooceCert::DeleteChecked!";
    }
    if (!message.empty()) {
        wxMessageDialog box(nullptr, message, "Info", wxOK);
        box.ShowModal();
    }
    CallAfter([this]() { EndModal(1); });
}

// The card-manager notice -----------------------------------------------------------

wxBEGIN_EVENT_TABLE(StartCardManager, QelPKI2Lib::wxModalWindow)
    EVT_BUTTON(wxID_OK, StartCardManager::OnOk)
    EVT_HYPERLINK(wxID_ANY, StartCardManager::OnLink)
wxEND_EVENT_TABLE()

StartCardManager::StartCardManager(DeleteCert* engine)
    : wxModalWindow(nullptr, wxID_ANY, "Info", wxDefaultPosition, wxSize(450, 160), kDialogStyle, "modalwindow"),
      m_deleteCert(engine)
{
    m_messageText = new wxStaticText(this, wxID_ANY, engine->TranslateW("DeleteContainerMsgBoxOldTNNO"),
                                     wxDefaultPosition, wxSize(-1, 50), 0, "staticText");
    m_font = m_messageText->GetFont();
    m_font.SetPointSize(10);
    m_messageText->SetFont(m_font);
    m_messageText->Wrap(GetClientSize().GetWidth() - 20);
    // The address is empty because OnLink handles the click itself. It does not skip the event, so
    // wxWidgets opens no browser.
    m_link = new wxGenericHyperlinkCtrl(this, wxID_ANY, engine->TranslateW("StartTarnelCardManager"), wxString(),
                                        wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxHL_ALIGN_CENTRE,
                                        "hyperlink");
    m_link->SetFont(m_font);
    // Without an installed program the link would lead nowhere, so only the text and OK remain.
    if (CardManagerProgram().empty())
        m_link->Hide();
    m_okButton = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(80, 22), 0, wxDefaultValidator, "button");

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(m_messageText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_mainSizer->Add(m_link, 0, wxEXPAND | wxLEFT, 10);
    m_mainSizer->AddStretchSpacer();
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSizer->AddStretchSpacer();
    m_buttonSizer->Add(m_okButton);
    m_mainSizer->Add(m_buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_mainSizer->AddSpacer(20);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

void StartCardManager::OnOk(wxCommandEvent& /*event*/)
{
    CallAfter([this]() { EndModal(0); });
}

void StartCardManager::OnLink(wxHyperlinkEvent& /*event*/)
{
    // Without a reader the card manager starts on its own first page; a
    // failed start is not reported.
    qelwin::StartCertDelWizard(std::string());
    // Following the link also closes the notice, with the same code as OK.
    CallAfter([this]() { EndModal(0); });
}

// The question before a container of the older provider goes ------------------

bool GUIManager::DeleteContainerMsgBoxOldTarnel(DeleteCert* context, const std::wstring& fullContainerName)
{
    auto scope = QelPKI2Lib::Log::MakeFuncScope(
        __FILE__, __LINE__, "QelDeleteOldCertLibNS::GUIManager::DeleteContainerMsgBoxOldTarnel",
        QelPKI2Lib::Log::LevelDebug);
    qelstd::QelBasicString<wchar_t> reader;
    qelstd::QelBasicString<wchar_t> container;
    QelPKI2Lib::Utils::SplitFullContainerName(fullContainerName, reader, container);
    const std::wstring message = context->TranslateFormatW("DeleteContainerMsgBoxOldTN", container);
    const std::wstring caption =
        QelPKI2Lib::GlobalOpts::GetInstance().m_dictionary.TranslateW("DeleteContainerCaption");
    return OnGuiThread([&]() {
        // No is the preselected button, so pressing Enter without reading keeps the container.
        wxMessageDialog box(nullptr, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (box.ShowModal() == wxID_YES)
            return true;
        // Only a refusal leads to the notice. The flag is read and set on the GUI thread alone and
        // therefore needs no lock.
        if (!g_cardManagerNoticeShown) {
            StartCardManager notice(context);
            notice.ShowModal();
            g_cardManagerNoticeShown = true;
        }
        return false;
    });
}

// The dialog is created, run and destroyed on the GUI thread, and its result is read before it
// goes out of scope.
int16_t RunAutoDelete(DeleteCert& engine)
{
    return OnGuiThread([&engine]() {
        AutoDelete dialog(&engine);
        dialog.ShowModal();
        return dialog.GetResult();
    });
}

// The modal code is dropped; what was deleted shows in the engine's counter.
void RunChooseCert(DeleteCert& engine)
{
    OnGuiThread([&engine]() {
        ChooseCert dialog(&engine);
        dialog.ShowModal();
    });
}

} // namespace QelDeleteOldCertLibNS
