// The certificates of the engine's roles: the dialog choice, the current
// certificate with the search for a renewed one, PEM setting, showing,
// lookups by serial number and issuer, and certificate values.
#include "SignerErrors.h"
#include "platform/CryptUI.h"
#include "signer/TConfig.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/certificates/TSelectCertDlg.h"

namespace {

constexpr uint32_t kCardList = 0x04;
constexpr uint32_t kQualifiedOnly = 0x08;
// 60 seconds of 10,000,000 units each, used to turn the time to expiry into minutes.
constexpr int64_t kUnitsPerMinute = 600000000LL;

// The table is indexed directly by role number, so the order of its rows is fixed and a role above
// 5 must be refused before it is read.
struct RoleRow {
    uint16_t keyUsage;
    bool privateKey;
    int prompt;
    uint32_t notSet;
};

// Roles 0 to 5: the usage offered, whether a key is needed, the prompt row
// of the dialog (14 is no row: an empty prompt) and the code when not set.
const RoleRow kRoles[] = {{0xF8, true, 13, 3014}, {0xC0, true, 15, 3024}, {0x20, true, 18, 3025},
                          {0x20, false, 19, 3026}, {0xF8, true, 13, 3015}, {0xF8, true, 14, 3014}};

// The selection flags of a role: the key-exchange roles take certificates
// that are not qualified too.
uint32_t RoleFlags(uint32_t role, uint32_t flags) { return role == 2 || role == 3 ? flags & ~kQualifiedOnly : flags; }

// Turns the configured text into comparable serial numbers: "12; 0x1a 2b" gives "12" and "0X1A2B".
// Blank entries are dropped, and an empty result means to GetRoleCert that serial numbers do not
// restrict the choice.
std::vector<std::string> SerialList(const std::string& text) {
    std::vector<std::string> items;
    std::vector<std::string> parts;
    TUtil::Split(text, ";", parts, false);
    for (std::string& part : parts) {
        TUtil::RemoveAll(part, " ");
        TUtil::RemoveAll(part, "\t");
        if (!part.empty())
            items.push_back(TUtil::ToUpper(part));
    }
    return items;
}

bool MatchesSerial(const TCertInfo& record, const std::vector<std::string>& serials) {
    // An entry with the hexadecimal prefix is compared with serialHex, any other with the decimal
    // form, so "0X1A" and "26" name the same certificate. The entries were made upper-case, so
    // serialHex has to be upper-case too.
    for (const std::string& item : serials)
        if (item.find("0X") != std::string::npos ? item == "0X" + record.serialHex
                                                  : item == record.GetSerialNumberDec())
            return true;
    return false;
}

std::string LowerHex(const std::vector<uint8_t>& bytes) { return TUtil::BinToHex(bytes.data(), bytes.size(), 0, nullptr); }

} // namespace

// Role 3 never uses the card's list, even if the provider offers one; its certificates are looked
// up in the AddressBook store.
bool TSigner::RoleUsesCardList(uint32_t role) const { return role != 3 && cryptoApi_.CurrentHasCapability(kCardList); }

// Looks the record up in the place its role draws from. GetRoleCert uses it to learn whether a
// certificate is still there.
bool TSigner::FindInRoleStore(uint32_t role, const TCertInfo& record, TCertInfo& out) {
    if (RoleUsesCardList(role))
        return cryptoApi_.RecordFromRecords(cryptoApi_.GetProviderCertificates(), record, out);
    return cryptoApi_.RecordFromSystemStore(role == 3 ? u"AddressBook" : u"MY", record, out);
}

bool TSigner::FindRenewedInRoleStore(uint32_t role, const TCertInfo& record, TCertInfo& out) {
    TCertInfo newest;
    const bool found = RoleUsesCardList(role)
                           ? cryptoApi_.FindNewest(cryptoApi_.GetProviderCertificates(), record, newest, true)
                           : cryptoApi_.FindNewest(role == 3 ? u"AddressBook" : u"MY", record, newest, true);
    // The newest certificate can be the very one asked about. That counts as no renewal, and out
    // is left untouched.
    if (!found || TCryptoapi::SameCertificate(newest, record))
        return false;
    out = newest;
    return true;
}

// Lets the user pick a role's certificate and stores the choice. It only returns a code; SetRole
// records the outcome.
uint32_t TSigner::SelectRoleCert(uint32_t role, const std::string& issuerDn, TCertInfo& record, bool alwaysShow) {
    if (role > 5)
        return kErrorInternal;
    TCertInfo current;
    TCertSelFilter filter;
    // The role's present certificate, or its renewal, supplies the subject to preselect.
    // Remembering is off, so merely opening the dialog does not change the role.
    if (GetRoleCert(role, current, true, false))
        filter.preselectSubjectDN = current.subjectDn;
    filter.keyUsage = kRoles[role].keyUsage;
    filter.requireKeyProvInfo = kRoles[role].privateKey ? 1 : 0;
    filter.issuerDN = issuerDn;
    filter.selectionFlags = RoleFlags(role, certSelectionFlags_);
    filter.serialNumbers = SerialList(certSelectionSerialNumbers_);
    filter.appProfile = applicationProfile_;
    filter.role = role;
    TCertSelTexts texts;
    texts.owner = qelwin::GetActiveWindow();
    TResource::GetInstance()->LoadStringW(texts.title, 12);
    TResource::GetInstance()->LoadStringW(texts.displayText, kRoles[role].prompt);
    TSelectCertDlg dialog(cryptoApi_);
    TCertInfo chosen;
    const int code = RoleUsesCardList(role)
                         ? dialog.SelectFromList(texts, filter, cryptoApi_.GetProviderCertificates(), chosen, alwaysShow)
                         : dialog.SelectFromSystemStore(texts, filter, chosen, alwaysShow,
                                                        role == 3 ? u"AddressBook" : u"MY");
    // Returning before the role is updated keeps its previous certificate when the dialog ends
    // without a choice.
    if (code != 0)
        return static_cast<uint32_t>(code);
    certManager_.AddToRole(role, chosen, true);
    // Drops a certificate fixed earlier through SetRoleCertPem. While one is marked as chosen,
    // GetRoleCert does no renewal search for the role.
    certManager_.ForgetChosen(role);
    record = chosen;
    return 0;
}

// Takes the role's stored certificates, swaps in renewed ones if asked, filters them by the
// selection settings and finds the result among the accepted ones in the role's store. The record
// is written only on success.
bool TSigner::GetRoleCert(uint32_t role, TCertInfo& record, bool renewalSearch, bool remember) {
    if (role > 5)
        return false;
    // A certificate set explicitly is kept as it is and not exchanged for a newer one.
    if (certManager_.HasChosen(role))
        renewalSearch = false;
    const uint32_t flags = RoleFlags(role, certSelectionFlags_);
    const std::vector<std::string> serials = SerialList(certSelectionSerialNumbers_);
    const int64_t thresholdMinutes = static_cast<int64_t>(TConfig::GetInstance().Get().noticeMinutes);
    std::vector<TCertInfo> candidates;
    certManager_.GetCertificates(role, candidates);
    std::vector<TCertInfo> accepted;
    bool renewed = false;
    // Iterates over copies, because a renewed certificate may take the candidate's place for the
    // checks below.
    for (TCertInfo candidate : candidates) {
        if (renewalSearch) {
            TCertInfo found;
            const int64_t minutes = candidate.GetTimeToExpiry() / kUnitsPerMinute;
            // A renewal is sought when the candidate is close to its end or gone from the store.
            // The store is queried only if enough time is left. If no renewal turns up, the old
            // candidate still goes through the filters.
            if ((minutes < thresholdMinutes || !FindInRoleStore(role, candidate, found)) &&
                FindRenewedInRoleStore(role, candidate, found)) {
                candidate = found;
                renewed = true;
            }
        }
        // From here on the checks apply to the certificate that would be used, so a renewed one
        // has to pass them as well.
        if ((flags & kQualifiedOnly) != 0 && !candidate.IsQualified())
            continue;
        // Either of these two bits asks for a chain check. The plain validity check applies only
        // when neither is set, so flags of 0x3 lead to the chain check alone.
        if ((flags & 0x6) != 0) {
            if (!cryptoApi_.CheckChainOfRecord(candidate, flags & 0x6, nullptr, nullptr, nullptr, nullptr))
                continue;
        } else if ((flags & 0x1) != 0 && !TCryptoapi::IsTimeValid(candidate)) {
            continue;
        }
        if (!serials.empty()) {
            if (MatchesSerial(candidate, serials)) {
                // With a serial list the first match ends the search, and candidates that do not
                // match are dropped.
                accepted.push_back(candidate);
                break;
            }
            continue;
        }
        accepted.push_back(candidate);
    }
    if (accepted.empty())
        return false;
    TCertInfo result;
    // The accepted certificates still have to be found in the role's store or card list; otherwise
    // the role counts as having none.
    const bool found = RoleUsesCardList(role)
                           ? cryptoApi_.RecordOfSubjectCertificate(cryptoApi_.GetProviderCertificates(), accepted, result)
                           : cryptoApi_.RecordOfSubjectCertificate(role == 3 ? u"AddressBook" : u"MY", accepted, result);
    if (!found)
        return false;
    // Callers that only read a value or show the certificate pass false here and so leave the
    // role's stored certificates alone.
    if (remember)
        certManager_.AddToRole(role, result, renewed);
    record = result;
    return true;
}

uint32_t TSigner::SetRoleCertPem(uint32_t role, const std::string& pem) {
    // Empty text withdraws the explicit choice and counts as success, not as a missing argument.
    if (pem.empty()) {
        certManager_.ForgetChosen(role);
        return 0;
    }
    TCertInfo record;
    if (!cryptoApi_.RecordFromText(pem, record))
        return kErrorCertificate;
    // The mark turns off the renewal search, and the entry in the role makes the certificate a
    // candidate; both take place only after the text has been read successfully.
    certManager_.SetChosen(role, record);
    certManager_.AddToRole(role, record, true);
    return 0;
}

uint32_t TSigner::GetCertInfoValue(const TCertInfo& record, int32_t kind, std::string& out) {
    // The chain below relies on this range. A negative kind would otherwise be taken for a date
    // with a negative form, and a kind above 21 for the signature algorithm.
    if (kind < 0 || kind > 21)
        return kErrorEmpty;
    if (kind == 0) {
        out = record.GetSerialNumberDec();
    } else if (kind == 1) {
        out = record.serialHex;
    } else if (kind <= 7) {
        // Kinds 2 to 7 become the text forms 0 to 5, and 8 to 13 do the same for the end date:
        // kind 10 is notAfter in form 2.
        out = TUtil::FileTimeText(record.notBefore, kind - 2);
    } else if (kind <= 13) {
        out = TUtil::FileTimeText(record.notAfter, kind - 8);
    } else if (kind == 14) {
        out = std::to_string(record.publicKeyBits);
    } else if (kind == 15) {
        out = record.duoraRequestNumber;
    } else if (kind == 16) {
        out = LowerHex(record.subjectKeyId);
    } else if (kind == 17) {
        out = LowerHex(record.authorityKeyId);
    } else if (kind == 18) {
        out = record.subjectDn;
    } else if (kind == 19) {
        out = record.issuerDn;
    } else if (kind == 20) {
        out = TCryptoapi::AlgIdToName(TCryptoapi::OidToAlgId(TCryptoapi::CheckHashOid(record.hashAlgorithmOid, true)),
                                      qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
    } else {
        out = record.signatureAlgorithmOid;
    }
    return 0;
}

uint32_t TSigner::GetRoleCertValue(uint32_t role, int32_t kind, std::string& out) {
    TCertInfo record;
    // Searches for no renewal and remembers nothing, so reading a value does not alter the role.
    if (!GetRoleCert(role, record, false, false))
        return kErrorNotFound;
    return GetCertInfoValue(record, kind, out);
}

// Common body of the public setters. Method name and line come from the caller, so the trace shows
// the setter that was called and not this helper.
bool TSigner::SetRole(const char* method, int line, uint32_t role, const std::string& issuerDn, TCertInfo* record) {
    Trace(method, line);
    TLog::Write(kTrace, "issuer_dn: %s", issuerDn.c_str());
    TCertInfo chosen;
    const uint32_t code = SelectRoleCert(role, issuerDn, chosen, true);
    // The caller's record changes only after a successful choice, and setters that do not hand the
    // certificate out pass null.
    if (code == 0 && record != nullptr)
        *record = chosen;
    return Outcome(code);
}

bool TSigner::SetCertAuthentication(const std::string& issuerDn) {
    return SetRole("SetCertAuthentication", __LINE__, 0, issuerDn, nullptr);
}
bool TSigner::SetCertSign(const std::string& issuerDn, TCertInfo& record) {
    return SetRole("SetCertSign", __LINE__, 1, issuerDn, &record);
}
bool TSigner::SetCertSenderKeyExchange(const std::string& issuerDn) {
    return SetRole("SetCertSenderKeyExchange", __LINE__, 2, issuerDn, nullptr);
}
// Takes no issuer, so the dialog's issuer filter is empty for this role.
bool TSigner::SetCertReceiverKeyExchange() { return SetRole("SetCertReceiverKeyExchange", __LINE__, 3, "", nullptr); }
bool TSigner::SetIdpCertAuthentication(const std::string& issuerDn) {
    return SetRole("SetIdpCertAuthentication", __LINE__, 5, issuerDn, nullptr);
}

bool TSigner::SetSignCertPEM(const std::string& pem) {
    Trace("SetSignCertPEM", __LINE__);
    return Outcome(SetRoleCertPem(1, pem));
}

bool TSigner::ShowRole(const char* method, int line, uint32_t role) {
    Trace(method, line);
    TCertInfo record;
    // The code comes from the role's table row, so the caller learns which certificate is missing:
    // 3024 for role 1, 3025 for role 2. The index is unchecked here, as the callers pass fixed
    // roles within the table.
    if (!GetRoleCert(role, record, false, false))
        return Outcome(kRoles[role].notSet);
    TSelectCertDlg dialog(cryptoApi_);
    return Outcome(dialog.ViewCertificate(qelwin::GetActiveWindow(), record) ? 0 : kErrorShow);
}

bool TSigner::ShowCertAuthentication() { return ShowRole("ShowCertAuthentication", __LINE__, 0); }
bool TSigner::ShowCertSign() { return ShowRole("ShowCertSign", __LINE__, 1); }
bool TSigner::ShowCertSenderKeyExchange() { return ShowRole("ShowCertSenderKeyExchange", __LINE__, 2); }
bool TSigner::ShowCertReceiverKeyExchange() { return ShowRole("ShowCertReceiverKeyExchange", __LINE__, 3); }
bool TSigner::ShowIdpCertAuthentication() { return ShowRole("ShowIdpCertAuthentication", __LINE__, 5); }

bool TSigner::ShowCert(const std::string& text) {
    Trace("ShowCert", __LINE__);
    TCertInfo record;
    // The certificate comes from the given text alone; no role is read or changed.
    if (!cryptoApi_.RecordFromText(text, record))
        return Outcome(kErrorCertificate);
    TSelectCertDlg dialog(cryptoApi_);
    return Outcome(dialog.ViewCertificate(qelwin::GetActiveWindow(), record) ? 0 : kErrorShow);
}

bool TSigner::FindCertificateBySnIssuer(bool myStore, const std::string& serial,
                                        const std::vector<uint8_t>& issuerCert, std::vector<uint8_t>& out) {
    Trace("FindCertificateBySnIssuer", __LINE__);
    TLog::Write(kTrace, "bMyStore               : %i", myStore ? 1 : 0);
    TLog::Write(kTrace, "bstrSn                 : %s", serial.c_str());
    TLog::Write(kTrace, "bstrIssuerCert.len     : %d", static_cast<int>(issuerCert.size()));
    TCertInfo found;
    int code = 0;
    // Role 0 stands here for any role other than 3, since RoleUsesCardList then depends on the
    // provider's capability alone. A search outside the own store goes to AddressBook even with a
    // card provider.
    if (myStore && RoleUsesCardList(0))
        code = cryptoApi_.RecordBySerialAndIssuer(cryptoApi_.GetProviderCertificates(), serial, issuerCert, found);
    else
        code = cryptoApi_.RecordBySerialAndIssuer(myStore ? u"MY" : u"AddressBook", serial, issuerCert, found);
    // A lookup that reports success but brings no certificate bytes is turned into not found, so
    // on success the output is never empty.
    if (code == 0 && found.der.empty())
        code = static_cast<int>(kErrorNotFound);
    if (code == 0)
        out = found.der;
    return Outcome(static_cast<uint32_t>(code));
}

// Reads the certificate from the text and formats one value with the same kinds as
// GetSignCertValue. An unreadable text and an unknown kind give different codes, and out is
// written only on success.
bool TSigner::GetCertValue(const std::string& text, int32_t kind, std::u16string& out) {
    Trace("GetCertValue", __LINE__);
    TLog::Write(kTrace, "cert_in       : %s", text.c_str());
    TLog::Write(kTrace, "val_type      : %d", kind);
    TCertInfo record;
    if (!cryptoApi_.RecordFromText(text, record))
        return Outcome(kErrorCertificate);
    std::string value;
    const uint32_t code = GetCertInfoValue(record, kind, value);
    if (code == 0)
        out = Widen(value);
    return Outcome(code);
}

bool TSigner::GetSignCertValue(int32_t kind, std::u16string& out) {
    Trace("GetSignCertValue", __LINE__);
    TLog::Write(kTrace, "val_type      : %d", kind);
    std::string value;
    // Role 1 is the signing role. A missing certificate and an unknown kind both come back through
    // this one code, and out then keeps its old content.
    const uint32_t code = GetRoleCertValue(1, kind, value);
    if (code == 0)
        out = Widen(value);
    return Outcome(code);
}
