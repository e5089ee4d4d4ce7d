/*
 * Shows the certificates of a store in a list to choose from, and the fields of a single
 * certificate in a second window. The selection dialog parses each certificate for its row and
 * keeps its own context for it, so a row number leads back to the certificate. View opens the
 * details on top of the list with a borrowed context; OK records the row, and TakeChosen hands
 * that context over once ShowModal has returned. Both dialogs end with the id of the pressed
 * button as modal code.
 */
#include "GUI/CertificateDialogs.h"

#include "pki2/Log.h"

#include <crypt2/CryptText.h>
#include <crypt2/X509Certificate.h>
#include <platform/CryptoApiStore.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace QelPKI2Lib {

namespace {

constexpr long kFrameStyle = wxDEFAULT_FRAME_STYLE;
// One line per name in the certificate's order, UTF-8 kept as it is.
constexpr unsigned long kNameFlags = XN_FLAG_RFC2253 & ~XN_FLAG_DN_REV & ~ASN1_STRFLGS_ESC_MSB;

// Decodes the certificate again from its encoded bytes and throws when they do not parse. The
// selection list catches that for each certificate; the details dialog lets it through, though
// OnView passes it only certificates that have parsed before.
QelCrypt2Lib::X509Certificate Parse(qelwin::PCCERT_CONTEXT context)
{
    return QelCrypt2Lib::X509Certificate(context->pbCertEncoded, static_cast<int>(context->cbCertEncoded));
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring Date(QelCrypt2Lib::CryptTime time)
{
    return Wide(QelCrypt2Lib::FormatTime(time, "%Y-%m-%d %H:%M:%S", 0));
}

// A certificate may carry no common name; its whole name then keeps the row recognizable.
std::wstring CommonNameOr(const std::wstring& commonName, const std::wstring& wholeName)
{
    return commonName.empty() ? wholeName : commonName;
}

// The key pointer is borrowed from the certificate and must not be freed. It is null when OpenSSL
// cannot decode the key, and the type then reads "?". A type name RSA with length 2048 gives "RSA
// (2048 Bits)".
std::wstring PublicKey(const QelCrypt2Lib::X509Certificate& certificate)
{
    const EVP_PKEY* key = X509_get0_pubkey(certificate.GetX509());
    const char* name = key != nullptr ? EVP_PKEY_get0_type_name(key) : nullptr;
    return Wide(std::string(name != nullptr ? name : "?") + " (" + std::to_string(certificate.GetKeyLength()) +
                " Bits)");
}

// The parent window owns the button and the sizer only places it, so the order of the calls is the
// order from left to right.
wxButton* AddButton(wxWindow* parent, wxSizer* row, wxWindowID id, const wxString& label)
{
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, wxSize(-1, 28), 0, wxDefaultValidator, "button");
    row->Add(button, 0, wxLEFT, 10);
    return button;
}

} // namespace

wxBEGIN_EVENT_TABLE(CertificateSelectDialog, wxModalWindow)
    EVT_BUTTON(wxID_OK, CertificateSelectDialog::OnButton)
    EVT_BUTTON(wxID_CANCEL, CertificateSelectDialog::OnButton)
wxEND_EVENT_TABLE()

CertificateSelectDialog::CertificateSelectDialog(wxWindow* parent, qelwin::HCERTSTORE store)
    : wxModalWindow(parent, wxID_ANY, "Select Certificate", wxDefaultPosition, wxSize(640, 300), kFrameStyle,
                    "modalwindow")
{
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_list = new ListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 180), wxLC_REPORT | wxLC_SINGLE_SEL,
                         wxDefaultValidator, "listCtrl");
    m_list->AddColumn(L"Issued to", 220);
    m_list->AddColumn(L"Issued by", 220);
    m_list->AddColumn(L"Expiration date", 160);
    // Each call frees the context passed in and returns the next one, so a context is valid for
    // one round only. Whatever is to outlast the round needs its own duplicate.
    for (qelwin::PCCERT_CONTEXT context = qelwin::CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = qelwin::CertEnumCertificatesInStore(store, context)) {
        try {
            const QelCrypt2Lib::X509Certificate certificate = Parse(context);
            // The texts are all built before AddRow is called, so a certificate that throws there
            // leaves no row. Its context is not stored either, which keeps row numbers and
            // m_certificates in step: if the second of A, B, C fails, the rows are A and C, and
            // row 1 is m_certificates[1], C.
            m_list->AddRow({CommonNameOr(certificate.GetSubjectName().GetCommonName(),
                                         certificate.GetSubjectString(kNameFlags)),
                            CommonNameOr(certificate.GetIssuerName().GetCommonName(),
                                         certificate.GetIssuerString(kNameFlags)),
                            Wide(QelCrypt2Lib::FormatTime(certificate.GetNotAfter(), "%Y-%m-%d", 0))});
        } catch (const std::exception& e) {
            // The store holds only certificates it could decode; a parser
            // that disagrees leaves the certificate out of the list.
            Log::Error() << "Certificate left out of the selection: " << e.what();
            // Still runs the loop's next enumeration call, which frees the context left out.
            continue;
        }
        m_certificates.emplace_back(qelwin::CertDuplicateCertificateContext(context));
    }
    m_mainSizer->Add(m_list, 1, wxEXPAND | wxALL, 10);

    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_view = AddButton(this, m_buttonSizer, wxID_ANY, "View Certificate");
    m_view->Bind(wxEVT_BUTTON, &CertificateSelectDialog::OnView, this);
    m_buttonSizer->AddStretchSpacer();
    m_ok = AddButton(this, m_buttonSizer, wxID_OK, "OK");
    m_ok->SetDefault();
    m_cancel = AddButton(this, m_buttonSizer, wxID_CANCEL, "Cancel");
    m_mainSizer->Add(m_buttonSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

void CertificateSelectDialog::OnButton(wxCommandEvent& event)
{
    const int code = event.GetId();
    // Cancel sets -1, so TakeChosen returns null even if a row was selected.
    m_chosen = code == wxID_OK ? m_list->GetSelectedRow() : -1;
    CallAfter([this, code]() { EndModal(code); });
}

void CertificateSelectDialog::OnView(wxCommandEvent& /*event*/)
{
    const int row = m_list->GetSelectedRow();
    if (row < 0 || static_cast<size_t>(row) >= m_certificates.size())
        return;
    // The details get a borrowed context; m_certificates keeps it alive while the nested dialog
    // runs.
    CertificateDetailsDialog details(this, m_certificates[static_cast<size_t>(row)].get());
    details.ShowModal();
}

// After release() the vector no longer frees the context. An index outside the vector, as when no
// row was chosen, gives null.
qelwin::PCCERT_CONTEXT CertificateSelectDialog::TakeChosen()
{
    if (m_chosen < 0 || static_cast<size_t>(m_chosen) >= m_certificates.size())
        return nullptr;
    return m_certificates[static_cast<size_t>(m_chosen)].release();
}

wxBEGIN_EVENT_TABLE(CertificateDetailsDialog, wxModalWindow)
    EVT_BUTTON(wxID_OK, CertificateDetailsDialog::OnButton)
    EVT_BUTTON(wxID_CANCEL, CertificateDetailsDialog::OnButton)
wxEND_EVENT_TABLE()

CertificateDetailsDialog::CertificateDetailsDialog(wxWindow* parent, qelwin::PCCERT_CONTEXT context)
    : wxModalWindow(parent, wxID_ANY, "Certificate", wxDefaultPosition, wxSize(560, 420), kFrameStyle,
                    "modalwindow")
{
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_fields = new ListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 300), wxLC_REPORT | wxLC_SINGLE_SEL,
                           wxDefaultValidator, "listCtrl");
    m_fields->AddColumn(L"Field", 150);
    m_fields->AddColumn(L"Value", 380);
    const QelCrypt2Lib::X509Certificate certificate = Parse(context);
    // X.509 stores the version counted from zero: a stored 2 is shown as V3.
    m_fields->AddRow({L"Version", L"V" + std::to_wstring(certificate.GetVersion() + 1)});
    m_fields->AddRow({L"Serial number", Wide(certificate.GetSerialNumberStringHex())});
    m_fields->AddRow({L"Signature algorithm", Wide(certificate.GetSignatureAlgorithmName())});
    m_fields->AddRow({L"Issuer", certificate.GetIssuerString(kNameFlags)});
    m_fields->AddRow({L"Valid from", Date(certificate.GetNotBefore())});
    m_fields->AddRow({L"Valid to", Date(certificate.GetNotAfter())});
    m_fields->AddRow({L"Subject", certificate.GetSubjectString(kNameFlags)});
    m_fields->AddRow({L"Public key", PublicKey(certificate)});
    m_fields->AddRow({L"Thumbprint", Wide(certificate.GetThumbprintString())});
    m_mainSizer->Add(m_fields, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_ok = AddButton(this, buttons, wxID_OK, "OK");
    m_ok->SetDefault();
    m_mainSizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

void CertificateDetailsDialog::OnButton(wxCommandEvent& event)
{
    // Copied out first, because the event no longer exists when the queued call runs.
    const int code = event.GetId();
    CallAfter([this, code]() { EndModal(code); });
}

} // namespace QelPKI2Lib
