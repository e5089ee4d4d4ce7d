// The system certificate dialogs as toolkit windows: the selection list of
// certificates and the details of one certificate.

#include "carddialogs/CertificateDialogs.h"

#include "DialogLog.h"
#include "carddialogs/GUIThread.h"

#include <crypt2/CryptText.h>
#include <crypt2/X509Certificate.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

namespace QelCardDialogs {

namespace {

// This style includes a resizable border, so both dialogs can be enlarged. Their lists are added
// with proportion 1 and wxEXPAND and therefore take up the extra space.
constexpr long kFrameStyle = wxDEFAULT_FRAME_STYLE;
// One line per name in the certificate's order, UTF-8 kept as it is.
constexpr unsigned long kNameFlags = XN_FLAG_RFC2253 & ~XN_FLAG_DN_REV & ~ASN1_STRFLGS_ESC_MSB;

// The parser takes an int length, so the size is narrowed here, in one place for both dialogs.
QelCrypt2Lib::X509Certificate Parse(const unsigned char* der, size_t length)
{
    return QelCrypt2Lib::X509Certificate(der, static_cast<int>(length));
}

// Widens byte by byte, which is right for ASCII only: a two-byte UTF-8 letter would become two
// wrong characters. Names from the certificate arrive as wide strings already and must not be sent
// through here.
std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring Date(QelCrypt2Lib::CryptTime time)
{
    return Wide(QelCrypt2Lib::FormatTime(time, "%Y-%m-%d %H:%M:%S", 0));
}

// A certificate name need not contain a common name. The whole name then stands in, so that the
// column is not left blank.
std::wstring CommonNameOr(const std::wstring& commonName, const std::wstring& wholeName)
{
    return commonName.empty() ? wholeName : commonName;
}

// Gives a text such as "RSA (2048 Bits)". The key pointer is borrowed from the certificate and
// must not be freed. It is null when OpenSSL cannot decode the key, and the type then shows as
// "?".
std::wstring PublicKey(const QelCrypt2Lib::X509Certificate& certificate)
{
    const EVP_PKEY* key = X509_get0_pubkey(certificate.GetX509());
    const char* name = key != nullptr ? EVP_PKEY_get0_type_name(key) : nullptr;
    return Wide(std::string(name != nullptr ? name : "?") + " (" + std::to_string(certificate.GetKeyLength()) +
                " Bits)");
}

// The parent window owns the button and the sizer only places it, so callers may use the returned
// pointer but must not delete it.
wxButton* AddButton(wxWindow* parent, wxSizer* row, wxWindowID id, const wxString& label)
{
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, wxSize(-1, 28), 0, wxDefaultValidator, "button");
    row->Add(button, 0, wxLEFT, 10);
    return button;
}

// Columns get their index from their place in the vector, which is the order AddRow fills them in.
// Single selection matters: SelectedRow reports one row and would ignore further ones.
wxListCtrl* AddList(wxWindow* parent, int height, const std::vector<std::pair<std::wstring, int>>& columns)
{
    auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, height),
                                wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl");
    for (size_t i = 0; i < columns.size(); ++i)
        list->InsertColumn(static_cast<long>(i), columns[i].first, wxLIST_FORMAT_LEFT, columns[i].second);
    return list;
}

// The row has to be inserted with its first text before the other columns can be set on it.
// Inserting at the current item count appends, so rows keep the order of the calls.
void AddRow(wxListCtrl* list, const std::vector<std::wstring>& texts)
{
    const long row = list->InsertItem(list->GetItemCount(), texts.empty() ? std::wstring() : texts[0]);
    for (size_t column = 1; column < texts.size(); ++column)
        list->SetItem(row, static_cast<int>(column), texts[column]);
}

// Starting the search at -1 includes the first row. The result is -1 when nothing is selected, and
// callers have to check for that.
int SelectedRow(const wxListCtrl* list)
{
    return static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// The caller's window, else the window the user works in (which may be none).
wxWindow* ParentOr(ParentWindow parent)
{
    // The cast checks nothing, so a caller's handle must really be a wxWindow. Both callers run
    // this inside OnGuiThread, because the active window is toolkit state.
    return parent != nullptr ? static_cast<wxWindow*>(parent) : wxGetActiveWindow();
}

// Shows one certificate as a table of fields. The constructor copies all texts into the list, so
// the DER bytes are needed only until it returns. No handler is bound for OK, as wxDialog itself
// closes on a button with wxID_OK.
class CertificateDetailsDialog : public wxDialog {
public:
    CertificateDetailsDialog(wxWindow* parent, const unsigned char* der, size_t length)
        : wxDialog(parent, wxID_ANY, "Certificate", wxDefaultPosition, wxSize(560, 420), kFrameStyle, "modalwindow")
    {
        auto* mainSizer = new wxBoxSizer(wxVERTICAL);
        wxListCtrl* fields = AddList(this, 300, {{L"Field", 150}, {L"Value", 380}});
        const QelCrypt2Lib::X509Certificate certificate = Parse(der, length);
        // The encoded version counts from zero, so a stored 2 is shown as V3.
        AddRow(fields, {L"Version", L"V" + std::to_wstring(certificate.GetVersion() + 1)});
        AddRow(fields, {L"Serial number", Wide(certificate.GetSerialNumberStringHex())});
        AddRow(fields, {L"Signature algorithm", Wide(certificate.GetSignatureAlgorithmName())});
        AddRow(fields, {L"Issuer", certificate.GetIssuerString(kNameFlags)});
        AddRow(fields, {L"Valid from", Date(certificate.GetNotBefore())});
        AddRow(fields, {L"Valid to", Date(certificate.GetNotAfter())});
        AddRow(fields, {L"Subject", certificate.GetSubjectString(kNameFlags)});
        AddRow(fields, {L"Public key", PublicKey(certificate)});
        AddRow(fields, {L"Thumbprint", Wide(certificate.GetThumbprintString())});
        mainSizer->Add(fields, 1, wxEXPAND | wxALL, 10);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        // The stretching space takes all free width and so pushes the button to the right edge.
        buttons->AddStretchSpacer();
        AddButton(this, buttons, wxID_OK, "OK")->SetDefault();
        mainSizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizer(mainSizer);
        Layout();
        Centre(wxBOTH);
    }
};

// Lists the certificates that can be parsed. List row n belongs to m_rows[n] and m_indexes[n], and
// these three must stay in step. If the caller passes three rows and the second fails to parse,
// m_indexes is {0, 2}, and choosing the second line returns 2.
class CertificateSelectDialog : public wxDialog {
public:
    CertificateSelectDialog(wxWindow* parent, const std::vector<CertificateRow>& rows, const std::wstring& title,
                            const std::wstring& displayText, int preselected)
        : wxDialog(parent, wxID_ANY, title.empty() ? wxString("Select Certificate") : wxString(title),
                   wxDefaultPosition, wxSize(640, 300), kFrameStyle, "modalwindow")
    {
        auto* mainSizer = new wxBoxSizer(wxVERTICAL);
        if (!displayText.empty())
            mainSizer->Add(new wxStaticText(this, wxID_ANY, displayText), 0, wxLEFT | wxRIGHT | wxTOP, 10);
        m_list = AddList(this, 180, {{L"Issued to", 220}, {L"Issued by", 220}, {L"Expiration date", 160}});
        for (const CertificateRow& row : rows) {
            // The try block covers one row, so a bad certificate costs only its own line. All
            // texts are computed before AddRow is entered, so a parser failure leaves no
            // half-filled line behind.
            try {
                const QelCrypt2Lib::X509Certificate certificate = Parse(row.der.data(), row.der.size());
                // The friendly name wins, then the subject's common name, then the whole subject.
                AddRow(m_list, {row.friendlyName.empty()
                                    ? CommonNameOr(certificate.GetSubjectName().GetCommonName(),
                                                   certificate.GetSubjectString(kNameFlags))
                                    : row.friendlyName,
                                CommonNameOr(certificate.GetIssuerName().GetCommonName(),
                                             certificate.GetIssuerString(kNameFlags)),
                                Wide(QelCrypt2Lib::FormatTime(certificate.GetNotAfter(), "%Y-%m-%d", 0))});
            } catch (const std::exception& e) {
                // The store holds only certificates it could decode; a parser
                // that disagrees leaves the certificate out of the list.
                Detail::Log(Detail::LevelError, std::string("Certificate left out of the selection: ") + e.what());
                // Skipping both push_backs keeps the vectors as long as the list.
                continue;
            }
            m_rows.push_back(row.der);
            // The distance from the start of the vector is the caller's index. This works only
            // because the loop variable is a reference into `rows`, not a copy.
            m_indexes.push_back(static_cast<int>(&row - rows.data()));
        }
        mainSizer->Add(m_list, 1, wxEXPAND | wxALL, 10);
        // `preselected` is the caller's index and must be translated to a list row. With -1, or
        // the index of a certificate left out above, nothing matches and no row starts selected.
        for (size_t shown = 0; shown < m_indexes.size(); ++shown)
            if (m_indexes[shown] == preselected)
                m_list->SetItemState(static_cast<long>(shown), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);

        auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
        wxButton* view = AddButton(this, buttonSizer, wxID_ANY, "View Certificate");
        view->Bind(wxEVT_BUTTON, &CertificateSelectDialog::OnView, this);
        buttonSizer->AddStretchSpacer();
        AddButton(this, buttonSizer, wxID_OK, "OK")->SetDefault();
        AddButton(this, buttonSizer, wxID_CANCEL, "Cancel");
        // These handlers run before wxDialog's own handling of the two ids. Without them the
        // dialog would close and m_chosen would never be set.
        Bind(wxEVT_BUTTON, &CertificateSelectDialog::OnButton, this, wxID_OK);
        Bind(wxEVT_BUTTON, &CertificateSelectDialog::OnButton, this, wxID_CANCEL);
        // A double click or Return on a row chooses it, as OK does.
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            OnButton(ok);
        });
        mainSizer->Add(buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        SetSizer(mainSizer);
        Layout();
        Centre(wxBOTH);
        m_list->SetFocus();
    }

    // The caller's index of the row chosen with OK, -1 otherwise.
    int Chosen() const { return m_chosen; }

private:
    // Records the choice before the dialog closes. OK with no row selected also closes it and
    // gives -1, so the caller cannot tell that from Cancel.
    void OnButton(wxCommandEvent& event)
    {
        const int code = event.GetId();
        const int shown = code == wxID_OK ? SelectedRow(m_list) : -1;
        m_chosen = shown >= 0 && static_cast<size_t>(shown) < m_indexes.size() ? m_indexes[static_cast<size_t>(shown)]
                                                                               : -1;
        // Closing waits until the current event is finished, since the call may come from inside
        // the list's own activation event. The code is captured by value because the event no
        // longer exists by then.
        CallAfter([this, code]() { EndModal(code); });
    }

    // Opens the details on top of this dialog, which stays open with its selection. With no row
    // selected the button does nothing.
    void OnView(wxCommandEvent& /*event*/)
    {
        const int shown = SelectedRow(m_list);
        if (shown < 0 || static_cast<size_t>(shown) >= m_rows.size())
            return;
        const std::vector<unsigned char>& der = m_rows[static_cast<size_t>(shown)];
        CertificateDetailsDialog details(this, der.data(), der.size());
        details.ShowModal();
    }

    wxListCtrl* m_list = nullptr;
    std::vector<std::vector<unsigned char>> m_rows;
    // For each list row, the index of its certificate in the caller's vector.
    std::vector<int> m_indexes;
    int m_chosen = -1;
};

// Runs `show` on the GUI thread; a dialog that another dialog's handler opens
// is already there.
template <typename Show>
auto OnGuiThread(Show&& show)
{
    GUIThread& thread = TheGUIThread();
    // A nested dialog calls `show` directly. From other threads Call hands back the result, so the
    // lambdas may capture the caller's locals by reference.
    return thread.IsGuiThread() ? show() : thread.Call(show);
}

} // namespace

int ChooseCertificate(const std::vector<CertificateRow>& rows, const std::wstring& title,
                      const std::wstring& displayText, int preselected, ParentWindow parent)
{
    return OnGuiThread([&]() {
        CertificateSelectDialog dialog(ParentOr(parent), rows, title, displayText, preselected);
        dialog.ShowModal();
        return dialog.Chosen();
    });
}

// The caller owns the returned context and must free it. Null means that nothing was chosen.
qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, ParentWindow parent)
{
    std::vector<CertificateRow> rows;
    std::vector<qelwin::PCCERT_CONTEXT> contexts;
    // Each enumeration step releases the context passed to it, so the loop keeps a duplicate of
    // every one. rows[i] and contexts[i] describe the same certificate.
    for (qelwin::PCCERT_CONTEXT context = qelwin::CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = qelwin::CertEnumCertificatesInStore(store, context)) {
        rows.push_back({std::vector<unsigned char>(context->pbCertEncoded,
                                                   context->pbCertEncoded + context->cbCertEncoded),
                        std::wstring()});
        contexts.push_back(qelwin::CertDuplicateCertificateContext(context));
    }
    const int chosen = ChooseCertificate(rows, std::wstring(), std::wstring(), -1, parent);
    qelwin::PCCERT_CONTEXT result = nullptr;
    // Every duplicate except the chosen one is released. A result of -1 matches no index, so all
    // of them are.
    for (size_t i = 0; i < contexts.size(); ++i) {
        if (static_cast<int>(i) == chosen)
            result = contexts[i];
        else
            qelwin::CertFreeCertificateContext(contexts[i]);
    }
    return result;
}

// Returns true once the window has been closed again. The context is only borrowed and remains the
// caller's to free.
bool ViewCertificate(qelwin::PCCERT_CONTEXT context, ParentWindow parent)
{
    if (context == nullptr)
        return false;
    return OnGuiThread([&]() {
        CertificateDetailsDialog dialog(ParentOr(parent), context->pbCertEncoded, context->cbCertEncoded);
        dialog.ShowModal();
        return true;
    });
}

} // namespace QelCardDialogs
