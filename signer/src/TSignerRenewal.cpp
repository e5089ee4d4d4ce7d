// Whether a certificate's renewal is to be announced or enforced, and the
// renewal text the confirmation and the renewal notices show.
#include <climits>

#include "SignerErrors.h"
#include "platform/FileTime.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"

namespace {

// Used to turn the warning days into a span that can be subtracted from a certificate's end time.
constexpr int64_t kUnitsPerDay = 864000000000LL;

// The row with its "%s" and "%i" filled in order; a placeholder without an
// argument stays empty.
std::u16string Fill(const std::u16string& row, const std::vector<std::u16string>& arguments) {
    std::u16string out;
    // One counter serves all the placeholder letters, so arguments are taken by position: "%s
    // (%i)" with "A" and "5" gives "A (5)".
    size_t next = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        // A percent sign that ends the row has no letter after it and is copied as it stands.
        if (row[i] == u'%' && i + 1 < row.size()) {
            const char16_t kind = row[i + 1];
            if (kind == u's' || kind == u'i' || kind == u'd') {
                if (next < arguments.size())
                    out += arguments[next];
                // Moves on even when the arguments have run out, and the placeholder is still
                // swallowed.
                ++next;
                ++i;
                continue;
            }
            // A doubled percent sign prints one and uses up no argument.
            if (kind == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += row[i];
    }
    return out;
}

std::u16string Number(int64_t value) {
    const std::string text = std::to_string(value);
    // Digits and a minus sign are ASCII, so widening character by character loses nothing.
    return std::u16string(text.begin(), text.end());
}

// The row of a day count in Czech plural forms: one, two to four, others.
std::u16string Days(int64_t count, int one, int twoToFour, int others) {
    // 1 takes the first row, 3 the second, and 0, 5 or 22 the third.
    const int row = count == 1 ? one : (count >= 2 && count <= 4) ? twoToFour : others;
    return Fill(TResource::TextW(row), {Number(count)});
}

std::u16string Date(uint32_t flags, uint64_t utc) {
    return TUtil::MultiByteToWide(TUtil::FormatDateLocal(flags, qelwin::FileTimeToLocalFileTime(utc)), 0);
}

int64_t Now() { return qelwin::FileTimeNowUtc(); }

} // namespace

// Builds an opening with the expiry date, then adds what the state and kind call for. An expired
// or not currently valid certificate gets its own sentence whatever the kind. An unknown kind for
// a valid one gives an empty text.
std::u16string TSigner::RenewalMessage(const TCertInfo& record, uint32_t profile, bool withName, int kind,
                                       uint32_t warningDays) {
    const bool portal = profile == 1 || profile == 2;
    const std::u16string expiry =
        portal ? Date(kShortDate, record.notAfter) : TUtil::MultiByteToWide(TUtil::FileTimeText(record.notAfter, 5), 0);
    const std::u16string opening = withName ? Fill(TResource::TextW(42), {TUtil::MultiByteToWide(record.subjectName, 0), expiry})
                                            : Fill(TResource::TextW(41), {expiry});
    const int64_t days = record.GetDaysToExpiry();
    // The sign is dropped for the wording: -3 days is shown as 3, and a certificate that ended
    // less than a day ago as 0.
    if (!TCryptoapi::IsTimeValid(record) || record.GetTimeToExpiry() < 0)
        return opening + u" " + Days(days < 0 ? -days : 0, 27, 28, 29) + u".";
    // The row numbers are not in ascending order here: two to four days use row 35 and larger
    // counts row 34. Sorting them would swap the plural forms.
    const std::u16string remaining = opening + u" (" + Days(days, 33, 35, 34) + u").";
    // The deadline: the warning days before the end, not before now, and
    // never after the end itself.
    int64_t deadline = static_cast<int64_t>(record.notAfter) - static_cast<int64_t>(warningDays) * kUnitsPerDay;
    if (deadline < Now())
        deadline = Now();
    if (static_cast<int64_t>(record.notAfter) < Now())
        deadline = static_cast<int64_t>(record.notAfter);
    const std::u16string deadlineText = Date(kShortDate, static_cast<uint64_t>(deadline));
    switch (kind) {
    case 0: return remaining;
    case 1:
    case 3: return remaining + u" " + Fill(TResource::TextW(profile == 1 ? 37 : profile == 2 ? 38 : 36), {deadlineText});
    case 2:
    case 4:
    case 5:
        // The portal sentences carry the expiry and the day count themselves, so they replace the
        // remaining-days text instead of following it.
        if (portal)
            return Fill(TResource::TextW(profile == 1 ? 39 : 40), {expiry, Days(days, 30, 32, 31)});
        return remaining + u" " + Fill(TResource::TextW(36), {deadlineText});
    default: return std::u16string();
    }
}

// Finds how long a renewal still covers the certificate, or how long one has been pending, and
// compares that with both thresholds. With both at 0 it returns before writing any output
// argument, so the caller must not rely on them then.
bool TSigner::IsRenewalRequired(const TCertInfo& record, int32_t& days, int32_t& renewalDays, bool& notice,
                                bool& warning) {
    const int32_t n = certDaysToExpireNotice_;
    const int32_t w = certDaysToExpireWarning_;
    if (n == 0 && w == 0)
        return false;
    notice = false;
    warning = false;
    // Marks that no renewal has been evaluated; it stays so when the certificate is not yet near
    // its end.
    renewalDays = INT32_MIN;
    const int32_t d = record.GetDaysToExpiry();
    days = d;
    // A threshold of 0 is switched off and must not match, not even for an expired certificate.
    if (!((n != 0 && d <= n) || (w != 0 && d <= w)))
        return false;
    // The renewed certificates: the record's own successors, else what the
    // authority told about its follow-up requests and those of the role's
    // store.
    std::vector<TNextCertState> successors = record.requestStates;
    // States already held by the record are final. Only without them are the results of the
    // follow-up check and the successors in the signing role's store gathered, into a local copy
    // that leaves the record unchanged.
    if (successors.empty()) {
        subsequentRequests_.GetRequestStates(record, successors);
        std::vector<TCertInfo> renewed;
        if (RoleUsesCardList(1))
            cryptoApi_.CollectSuccessors(record, cryptoApi_.GetProviderCertificates(), true, renewed);
        else
            cryptoApi_.CollectSuccessors(record, u"MY", true, renewed);
        TCryptoapi::AddSuccessorItems(renewed, successors);
    }
    const TNextCertState* winner = nullptr;
    bool pending = false;
    int64_t best = 0;
    for (const TNextCertState& item : successors) {
        const bool itemPending = item.inProcess != 0 || item.fromCard != 0;
        if (itemPending) {
            // A pending renewal counts from its start; one that starts later
            // than today, or whose start is not known, does not count.
            if (item.containerTime == 0)
                continue;
            const int64_t toStart = DaysToCertExpiry(item);
            if (toStart > 0)
                continue;
            // A pending renewal displaces an issued one, and among pending ones the earliest start
            // wins: -12 days beats -3.
            if (winner == nullptr || !pending || toStart < best) {
                winner = &item;
                pending = true;
                best = toStart;
            }
        } else if (winner == nullptr || (!pending && DaysToRequestExpiry(item) > best)) {
            // Among issued successors the one with the most days left is kept, and only while no
            // pending one has been found.
            winner = &item;
            pending = false;
            best = DaysToRequestExpiry(item);
        }
    }
    // The number changes meaning with the state: for a pending renewal it is the days since its
    // start, so -12 becomes 12; for an issued one it is the days left.
    int64_t r = winner == nullptr ? INT32_MIN : (pending ? -best : best);
    // Without a usable successor the certificate's own remaining days are judged. A pending winner
    // never gets here, as its start is not in the future.
    if (winner == nullptr || r < 0) {
        TLog::Write(kMessage, "IsRenewalRequired(): %s expire in %d", record.subjectName.c_str(), d);
        r = d;
        pending = false;
    } else {
        TLog::Write(kMessage, "IsRenewalRequired(): %s expire in %d, subsequent exists %s", record.subjectName.c_str(),
                    d, RenewalStatusText(*winner).c_str());
    }
    renewalDays = static_cast<int32_t>(r);
    // A pending renewal warns once it has waited long enough, an issued one when too little time
    // is left. With a threshold of 10, 12 days of waiting warn, while 200 days left do not.
    if (w != 0)
        warning = pending ? r >= w : r < w;
    // The notice includes its limit while the warning for remaining days does not: with 10 days
    // left and both thresholds at 10, only the notice is set. For a pending renewal with a warning
    // threshold, both follow the same test.
    if (n != 0)
        notice = pending && w != 0 ? r >= w : r <= n;
    TLog::Write(kMessage, "IsRenewalRequired(): %s renewal expire in %d (%d,%d), notice %s, warning %s",
                record.subjectName.c_str(), renewalDays, n, w, notice ? "true" : "false", warning ? "true" : "false");
    return notice || warning;
}
