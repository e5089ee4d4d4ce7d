// The utilities that reach the system: the log of the last error, locale
// dates and byte arrays for COM.
#include <cstring>
#include <ctime>
#include <locale.h>

#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "signer/TLog.h"
#include "SignerErrors.h"
#include "signer/TUtil.h"

void TUtil::LogLastError(uint32_t level, const char* message) {
    // Without a recorded error nothing is logged, not even the message.
    if (qelwin::GetLastError() == 0)
        return;
    const std::string text = GetLastErrorText();
    // The message is an argument and not the format, so percent signs in it are printed as they
    // are.
    TLog::Write(level, "%s%s", message != nullptr ? message : "", text.c_str());
}

namespace {

// The date and the time of a FILETIME as they stand, in the user's
// conventions; false when the time cannot be shown.
bool FormatLocalParts(uint32_t dateFlags, uint64_t fileTime, std::string& dateText, std::string& timeText) {
    constexpr size_t kBuffer = 256;
    const time_t seconds = static_cast<time_t>((static_cast<int64_t>(fileTime) - qelwin::kFileTimeOfUnixEpoch) /
                                               qelwin::kFileTimeUnitsPerSecond);
    // Split as UTC, so no zone shift is added; a caller that wants local time shifts the value
    // first, as FileTimeText does.
    tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr)
        return false;
    // The user's own date and time conventions, as the environment names them.
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // The locale named by the environment may not be installed; the C locale then gives plain
    // English forms.
    if (user == static_cast<locale_t>(0))
        user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return false;
    char date[kBuffer];
    char time[kBuffer];
    // The long form reads like "Monday, 1 January 2024" in the C locale; "%-d" is the GNU form for
    // a day without a leading zero.
    const char* dateFormat = (dateFlags & kLongDate) != 0 ? "%A, %-d %B %Y" : "%x";
    // strftime_l returns 0 when the text does not fit and leaves the buffer undefined, so the
    // lengths, not a terminator, decide what is copied below.
    const size_t dateLength = strftime_l(date, sizeof date, dateFormat, &parts, user);
    const size_t timeLength = strftime_l(time, sizeof time, "%X", &parts, user);
    freelocale(user);
    dateText.assign(date, dateLength);
    timeText.assign(time, timeLength);
    return true;
}

} // namespace

// No shift to local time happens here: the time is shown as given, and "local" applies to the
// conventions. The result is empty when the time cannot be shown.
std::string TUtil::FormatFileTimeLocal(uint32_t dateFlags, uint64_t fileTime) {
    std::string date;
    std::string time;
    if (!FormatLocalParts(dateFlags, fileTime, date, time))
        return {};
    return date + " " + time;
}

std::string TUtil::FormatDateLocal(uint32_t dateFlags, uint64_t fileTime) {
    std::string date;
    std::string time;
    return FormatLocalParts(dateFlags, fileTime, date, time) ? date : std::string();
}

// Forms 0 to 2 show the time as given and 3 to 5 shift it to local time first. The remainder by 3
// picks the layout: 14 digits, short date or long date, each with the time, so form 5 is local
// time with the long date.
std::string TUtil::FileTimeText(uint64_t fileTime, int form) {
    if (form >= 3)
        fileTime = static_cast<uint64_t>(qelwin::FileTimeToLocalFileTime(fileTime));
    switch (form % 3) {
    case 0: return FileTimeToString(fileTime);
    case 1: return FormatFileTimeLocal(kShortDate, fileTime);
    default: return FormatFileTimeLocal(kLongDate, fileTime);
    }
}

bool TUtil::BytesToVariant(const std::vector<uint8_t>& bytes, qelcom::VARIANT* out) {
    if (out == nullptr)
        return false;
    // As in COM, VariantInit only resets the variant and frees nothing, so a caller must clear one
    // that holds a value beforehand.
    qelcom::VariantInit(out);
    out->vt = qelcom::VT_ARRAY | qelcom::VT_UI1;
    // No bytes give true with the byte array type set and a null array pointer, which readers of
    // the variant have to expect.
    if (bytes.empty())
        return true;
    // The bound of a SAFEARRAY holds a 32-bit count.
    if (bytes.size() > UINT32_MAX)
        return false;
    const qelcom::SAFEARRAYBOUND bound{static_cast<uint32_t>(bytes.size()), 0};
    out->parray = qelcom::SafeArrayCreate(qelcom::VT_UI1, 1, &bound);
    if (out->parray == nullptr)
        return false;
    void* data = nullptr;
    if (qelcom::Failed(qelcom::SafeArrayAccessData(out->parray, &data)))
        return false;
    // The data pointer is valid only between the access and unaccess calls. The array itself stays
    // with out, and the caller frees it by clearing the variant.
    std::memcpy(data, bytes.data(), bytes.size());
    qelcom::SafeArrayUnaccessData(out->parray);
    return true;
}

void TUtil::LocalNowDateAndTime24(std::string& date, std::string& time) {
    // FormatDateLocal shows a time as it stands, so the current UTC time is shifted to local time
    // first.
    date = FormatDateLocal(kShortDate, static_cast<uint64_t>(qelwin::FileTimeToLocalFileTime(
                                           static_cast<uint64_t>(qelwin::FileTimeNowUtc()))));
    time.clear();
    const time_t now = std::time(nullptr);
    tm parts{};
    char text[16];
    if (localtime_r(&now, &parts) != nullptr) {
        // Always the 24-hour form, whatever the user's conventions; it needs 9 of the 16 bytes.
        // The time stays empty when the local time cannot be worked out.
        const size_t length = strftime(text, sizeof text, "%H:%M:%S", &parts);
        time.assign(text, length);
    }
}
