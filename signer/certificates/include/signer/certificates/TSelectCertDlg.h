// The choice of a certificate for a role of the engine, the certificate
// view and the system certificate manager, over CryptUI: one filter decides
// which certificates may be offered, and a single eligible certificate is
// taken without showing the chooser unless it is asked to show always.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CryptUI.h"
#include "signer/TCertInfo.h"

class TCryptoapi;

struct TCertSelTexts {
    qelwin::HWND owner = nullptr;
    std::u16string title;
    std::u16string displayText;
    void Reset() { *this = TCertSelTexts(); }
};

struct TCertSelFilter {
    uint32_t requireKeyProvInfo = 0;
    uint16_t keyUsage = 0xFFFF;
    std::string issuerDN;
    std::string preselectSubjectDN;
    uint32_t selectionFlags = 1;
    std::vector<std::string> serialNumbers;
    uint32_t appProfile = 0;
    uint32_t setFriendlyName = 0;
    uint32_t role = 6;
    // The layer that reads and checks the certificates (set by the dialog).
    TCryptoapi* api = nullptr;
    void Reset() { *this = TCertSelFilter(); }
};

class TSelectCertDlg {
public:
    explicit TSelectCertDlg(TCryptoapi& api) : api_(api) {}
    virtual ~TSelectCertDlg() = default;

    // Result codes: 0 chosen, 9 no chooser, 12 closed without a choice, 51
    // nothing passes the filter, 3000 the choice unreadable, 4000 the system
    // store does not open, 4002 no memory store, 5004 an empty list.
    int SelectFromSystemStore(const TCertSelTexts& texts, TCertSelFilter& filter, TCertInfo& record, bool alwaysShow,
                              const std::u16string& storeName);
    int SelectFromList(const TCertSelTexts& texts, TCertSelFilter& filter, const std::vector<TCertInfo>& list,
                       TCertInfo& record, bool alwaysShow);
    int SelectCertificate(qelwin::HCERTSTORE store, const TCertSelTexts& texts, TCertSelFilter& filter,
                          TCertInfo& record, bool alwaysShow);
    // How many certificates of the store pass the filter; `record` gets the
    // last that did.
    size_t CountEligible(qelwin::HCERTSTORE store, TCertSelFilter& filter, TCertInfo& record);
    // The chooser's filter callback; `data` is the TCertSelFilter.
    static qelwin::BOOL SelectCertificateFilterProc(qelwin::PCCERT_CONTEXT context, qelwin::BOOL* preselect,
                                                    void* data);

    bool ViewCertificate(qelwin::HWND owner, const TCertInfo& record);
    static bool ViewCertificateContext(qelwin::HWND owner, qelwin::PCCERT_CONTEXT context);
    static bool StartCertManager(qelwin::HWND owner);

    static constexpr int kNoChooser = 9;
    static constexpr int kCancelled = 12;
    static constexpr int kNoCertificate = 51;
    static constexpr int kUnreadable = 3000;
    static constexpr int kNoSystemStore = 4000;
    static constexpr int kNoMemoryStore = 4002;
    static constexpr int kEmptyList = 5004;

private:
    TCryptoapi& api_;
};
