/*
 * Picks one certificate from a store by applying SelectCertificateFilterProc to its contents,
 * first from CountEligible and then, unless a single match settles it, as the callback of the
 * system's selection dialog. The TCertSelFilter carries the criteria through both passes, along
 * with the TCryptoapi pointer that CountEligible puts into it. SelectFromSystemStore and
 * SelectFromList obtain a store, pass it to SelectCertificate and close it afterwards. Selection
 * returns 0 with the record filled, or a code with the caller's record untouched. The remaining
 * methods show a certificate or start the certificate manager.
 */
#include "signer/certificates/TSelectCertDlg.h"

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiStore.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr uint32_t kWarn = 2;
constexpr qelwin::DWORD kHideIntendedUseAndLocation = 0x14;
constexpr qelwin::DWORD kHideFriendlyName = 0x08;
constexpr qelwin::DWORD kDisableAddToStore = 0x10;
constexpr qelwin::DWORD kCacheOnlyUrlRetrieval = 0x40000;

bool HasIdpPolicy(const TCertInfo& record) {
    static const char* const prefixes[] = {"1.3.6.1.4.1.58213.10.1.74.1.", "1.3.6.1.4.1.58213.10.2.74.1.",
                                           "1.3.6.1.4.1.58213.10.3.74.1."};
    for (const std::string& policy : record.policyOids)
        for (const char* prefix : prefixes)
            if (TUtil::StartsWith(policy, prefix))
                return true;
    return false;
}

// The label of a profile certificate, 0 for none.
int FriendlyLabel(uint32_t profile, bool signing, bool authentication) {
    // Signing is tested first and wins if both flags are set. A profile other than 1 or 2 gets the
    // general label: profile 3 with signing gives 22.
    if (signing)
        return profile == 1 ? 25 : profile == 2 ? 26 : 22;
    if (authentication)
        return profile == 1 ? 23 : profile == 2 ? 24 : 21;
    return 0;
}

void SetFriendlyName(qelwin::PCCERT_CONTEXT context, const TCertInfo& record, int label) {
    std::u16string text;
    TResource::GetInstance()->LoadStringW(text, label);
    if (TUtil::IsOSVersion(1))
        text = TUtil::MultiByteToWide(record.subjectName, 0) + u", " + text;
    // The property holds a terminated wide string, so the terminator is appended before the size
    // is taken: a two-character text gives 6 bytes.
    text.push_back(u'\0');
    qelwin::CRYPT_DATA_BLOB blob{};
    blob.cbData = static_cast<qelwin::DWORD>(text.size() * sizeof(char16_t));
    blob.pbData = reinterpret_cast<qelwin::BYTE*>(text.data());
    qelwin::CertSetCertificateContextProperty(context, qelwin::CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
}

void LogRejection(const char* reason, const TCertInfo& record) {
    TLog::Write(kWarn, "SelectCertificateFilterProc(): %s %s", record.subjectDn.c_str(), reason);
}

} // namespace

// Returns 1 to keep a certificate and 0 to drop it. The tests run in sequence and the first
// failure ends them, so the friendly name and the preselection are touched just for certificates
// that passed.
qelwin::BOOL TSelectCertDlg::SelectCertificateFilterProc(qelwin::PCCERT_CONTEXT context, qelwin::BOOL* preselect,
                                                         void* data) {
    auto* filter = static_cast<TCertSelFilter*>(data);
    if (context == nullptr || filter == nullptr || filter->api == nullptr)
        return 0;
    TCryptoapi& api = *filter->api;
    TCertInfo record;
    if (!api.FillRecord(context, record))
        return 0;
    if (filter->requireKeyProvInfo != 0 && !record.HasKeyProvInfo()) {
        LogRejection("no CERT_KEY_PROV_INFO_PROP_ID", record);
        return 0;
    }
    // Bits 0x2 and 0x4 ask for a chain check, and bit 0x1 is consulted only when both are clear.
    // With flags 0x3 the chain is checked with 0x2 and IsTimeValidNow is not called here.
    if ((filter->selectionFlags & 0x6) != 0) {
        if (!api.CheckChain(context, filter->selectionFlags & 0x6, nullptr, nullptr, nullptr, nullptr))
            return 0;
    } else if ((filter->selectionFlags & 0x1) != 0 && !TCryptoapi::IsTimeValidNow(context)) {
        return 0;
    }
    // An empty list places no restriction on the serial number.
    if (!filter->serialNumbers.empty()) {
        // An entry containing 0X is compared with this prefixed form, any other entry with the
        // decimal one. A serialHex of 1f is matched by 0X1f; the comparison is exact, including
        // the case of the digits.
        const std::string hex = "0X" + record.serialHex;
        const std::string decimal = record.GetSerialNumberDec();
        bool matched = false;
        for (const std::string& entry : filter->serialNumbers)
            if (entry.find("0X") != std::string::npos ? entry == hex : entry == decimal) {
                matched = true;
                break;
            }
        if (!matched) {
            LogRejection("serial_number not match", record);
            return 0;
        }
    }
    // X.509: a certificate without a key-usage extension may be used for
    // anything, so only an extension's bits can fail the mask.
    if (record.keyUsage != 0 && (filter->keyUsage & record.keyUsage) == 0) {
        LogRejection("key_usage not match", record);
        return 0;
    }
    if (!filter->issuerDN.empty() && filter->issuerDN != record.issuerDn) {
        LogRejection("issuer's dn not match", record);
        return 0;
    }
    const bool signing = TCryptoapi::IsQualifiedPair(record);
    const bool authentication = TCryptoapi::IsCommercialPair(record);
    // With other profile values neither kind of pair is excluded by role.
    if (filter->appProfile == 1 || filter->appProfile == 2) {
        if ((filter->role == 0 || filter->role == 4) && signing)
            return 0;
        if (filter->role == 1 && authentication)
            return 0;
    }
    if (filter->role == 5 && !HasIdpPolicy(record))
        return 0;
    if ((filter->selectionFlags & 0x8) != 0 && !record.IsQualified())
        return 0;
    if (filter->setFriendlyName != 0) {
        const int label = FriendlyLabel(filter->appProfile, signing, authentication);
        if (label != 0)
            SetFriendlyName(context, record, label);
    }
    // CountEligible passes null here because it has nothing to preselect.
    if (preselect != nullptr)
        *preselect = filter->preselectSubjectDN == record.subjectDn ? 1 : 0;
    return 1;
}

// Leaves in the record the last certificate counted, which identifies the match when the count is
// 1. With a count of 0 the record is unchanged.
size_t TSelectCertDlg::CountEligible(qelwin::HCERTSTORE store, TCertSelFilter& filter, TCertInfo& record) {
    // The filter procedure rejects everything while this pointer is null. It stays set after the
    // count, and the dialog's callback relies on that.
    filter.api = &api_;
    size_t count = 0;
    // The enumeration call frees the context passed to it, so the loop body must not free it.
    // Leaving the loop early would require freeing the current one.
    for (qelwin::PCCERT_CONTEXT context = qelwin::CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = qelwin::CertEnumCertificatesInStore(store, context)) {
        if (!SelectCertificateFilterProc(context, nullptr, &filter))
            continue;
        TCertInfo passed;
        if (api_.FillRecord(context, passed)) {
            record = passed;
            ++count;
        }
    }
    return count;
}

int TSelectCertDlg::SelectCertificate(qelwin::HCERTSTORE store, const TCertSelTexts& texts, TCertSelFilter& filter,
                                      TCertInfo& record, bool alwaysShow) {
    TCertInfo last;
    const size_t eligible = CountEligible(store, filter, last);
    if (eligible == 0)
        return kNoCertificate;
    if (!alwaysShow && eligible == 1) {
        record = last;
        return 0;
    }
    // Checked after counting, so an empty result or a single automatic match needs no chooser.
    if (!qelwin::IsCertificateChooserAvailable())
        return kNoChooser;
    qelwin::CRYPTUI_SELECTCERTIFICATE_STRUCTW select{};
    select.dwSize = sizeof(select);
    select.hwndParent = texts.owner;
    // The structure borrows the text buffers, the filter and the store handle, which must all stay
    // alive until the dialog call returns.
    select.szTitle = reinterpret_cast<const qelwin::WCHAR*>(texts.title.c_str());
    // Where IsOSVersion(1) holds, the friendly name column is hidden as well; SetFriendlyName
    // tests the same condition to put the subject name in front of the label.
    select.dwDontUseColumn = kHideIntendedUseAndLocation | (TUtil::IsOSVersion(1) ? kHideFriendlyName : 0);
    select.szDisplayString = reinterpret_cast<const qelwin::WCHAR*>(texts.displayText.c_str());
    select.pFilterCallback = &SelectCertificateFilterProc;
    select.pvCallbackData = &filter;
    select.cDisplayStores = 1;
    select.rghDisplayStores = &store;
    qelwin::PCCERT_CONTEXT chosen = qelwin::CryptUIDlgSelectCertificateW(&select);
    if (chosen == nullptr)
        return kCancelled;
    TCertInfo read;
    const bool filled = api_.FillRecord(chosen, read);
    // The dialog's context belongs to this method and is freed before the result is examined, so
    // the failure path releases it too.
    qelwin::CertFreeCertificateContext(chosen);
    if (!filled)
        return kUnreadable;
    record = read;
    return 0;
}

int TSelectCertDlg::SelectFromSystemStore(const TCertSelTexts& texts, TCertSelFilter& filter, TCertInfo& record,
                                          bool alwaysShow, const std::u16string& storeName) {
    qelwin::HCERTSTORE store = TCryptoapi::OpenSystemStore(storeName);
    if (store == nullptr)
        return kNoSystemStore;
    const int code = SelectCertificate(store, texts, filter, record, alwaysShow);
    // The store can be closed here because the result is a TCertInfo, not a context from the
    // store.
    qelwin::CertCloseStore(store, 0);
    return code;
}

int TSelectCertDlg::SelectFromList(const TCertSelTexts& texts, TCertSelFilter& filter,
                                   const std::vector<TCertInfo>& list, TCertInfo& record, bool alwaysShow) {
    if (list.empty())
        return kEmptyList;
    qelwin::HCERTSTORE store = api_.CreateMemoryStore(list);
    if (store == nullptr)
        return kNoMemoryStore;
    const int code = SelectCertificate(store, texts, filter, record, alwaysShow);
    qelwin::CertCloseStore(store, 0);
    return code;
}

bool TSelectCertDlg::ViewCertificate(qelwin::HWND owner, const TCertInfo& record) {
    qelwin::PCCERT_CONTEXT context = api_.GetCertContext(record);
    if (context == nullptr)
        return false;
    const bool shown = ViewCertificateContext(owner, context);
    qelwin::CertFreeCertificateContext(context);
    return shown;
}

// The context stays the caller's and is not freed here; ViewCertificate frees the one it obtained.
bool TSelectCertDlg::ViewCertificateContext(qelwin::HWND owner, qelwin::PCCERT_CONTEXT context) {
    if (context == nullptr)
        return false;
    qelwin::CRYPTUI_VIEWCERTIFICATE_STRUCTW view{};
    view.dwSize = sizeof(view);
    view.hwndParent = owner;
    view.dwFlags = kDisableAddToStore | (TUtil::IsOSVersion(2) ? kCacheOnlyUrlRetrieval : 0);
    view.pCertContext = context;
    return qelwin::CryptUIDlgViewCertificateW(&view, nullptr) != 0;
}

bool TSelectCertDlg::StartCertManager(qelwin::HWND owner) {
    qelwin::CRYPTUI_CERT_MGR_STRUCT manager{};
    manager.dwSize = sizeof(manager);
    manager.hwndParent = owner;
    return qelwin::CryptUIStartCertMgr(&manager) != 0;
}
