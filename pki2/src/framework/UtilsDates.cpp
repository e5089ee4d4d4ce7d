// Dates of Utils: container-name dates, formatted times, day counts and
// FILETIME arithmetic.
#include "pki2/Utils.h"

#include <platform/FileTime.h>

#include <clocale>
#include <ctime>
#include <cwctype>
#include <locale.h>

namespace QelPKI2Lib {

namespace {

// "dd/mm/yyyy hh:mm:ss": D digit, other characters literal.
const wchar_t kDatePattern[] = L"DD/DD/DDDD DD:DD:DD";
// The array's size includes the terminating zero, hence the minus one; the result is 19.
constexpr size_t kDateLength = sizeof(kDatePattern) / sizeof(wchar_t) - 1;

// The caller must make sure that 19 characters follow from this position. The shape is checked but
// not the ranges, so "99/99/9999 99:99:99" passes.
bool DateAt(const std::wstring& name, size_t at)
{
    for (size_t i = 0; i < kDateLength; ++i) {
        const wchar_t c = name[at + i];
        if (kDatePattern[i] == L'D' ? !(c >= L'0' && c <= L'9') : c != kDatePattern[i])
            return false;
    }
    return true;
}

// Expects digits that DateAt has already checked.
int Number(const std::wstring& name, size_t at, size_t digits)
{
    int value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = value * 10 + (name[at + i] - L'0');
    return value;
}

// A name with a line terminator has no date: "." of the name's pattern
// matches none of them.
bool HasLineTerminator(const std::wstring& name)
{
    for (wchar_t c : name)
        if (c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029)
            return true;
    return false;
}

// The language's time names without touching the process's locale.
class TimeLocale {
public:
    explicit TimeLocale(const std::string& language)
    {
        // "de_DE" is tried as "de_DE.UTF-8" and then as "de_DE.utf8"; if the system has neither,
        // the names of the C locale are used.
        for (const char* suffix : {".UTF-8", ".utf8"}) {
            m_locale = newlocale(LC_TIME_MASK, (language + suffix).c_str(), static_cast<locale_t>(0));
            if (m_locale != static_cast<locale_t>(0))
                return;
        }
        m_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    ~TimeLocale()
    {
        if (m_locale != static_cast<locale_t>(0))
            freelocale(m_locale);
    }
    // A copy would hold the same locale handle, and both destructors would free it.
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

} // namespace

int64_t Utils::GetDateFromContainerName(const qelstd::QelBasicString<wchar_t>& nameIn)
{
    const std::wstring& name = nameIn;
    // The length check also keeps the unsigned subtraction that starts the loop from wrapping
    // around. A name of exactly 19 characters is tested at position 0 alone.
    if (name.size() < kDateLength || HasLineTerminator(name))
        return -1;
    // The last date of the name counts.
    for (size_t at = name.size() - kDateLength + 1; at-- > 0;) {
        if (!DateAt(name, at))
            continue;
        std::tm parts{};
        parts.tm_mday = Number(name, at, 2);
        // The offsets follow the pattern, and std::tm counts months from 0 and years from 1900:
        // "05/03/2024 14:07:09" gives day 5, month 2, year 124.
        parts.tm_mon = Number(name, at + 3, 2) - 1;
        parts.tm_year = Number(name, at + 6, 4) - 1900;
        parts.tm_hour = Number(name, at + 11, 2);
        parts.tm_min = Number(name, at + 14, 2);
        parts.tm_sec = Number(name, at + 17, 2);
        // Leaves it to mktime to find out whether daylight saving time applies on that local date.
        parts.tm_isdst = -1;
        // mktime carries out-of-range fields over instead of refusing them, so 31/02/2023 becomes
        // 3 March 2023.
        return static_cast<int64_t>(std::mktime(&parts));
    }
    return -1;
}

std::string Utils::GetDateTimeStr(int64_t time, bool local, const std::string& format, const std::string& language)
{
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    if ((local ? localtime_r(&seconds, &parts) : gmtime_r(&seconds, &parts)) == nullptr)
        return std::string();
    char text[128];
    size_t length;
    // This format alone contains weekday and month names, so the language plays no part in the
    // others. A format name that is not recognised gives the compact digits-only form.
    if (format == "long") {
        const TimeLocale names(language);
        if (names.Get() == static_cast<locale_t>(0))
            return std::string();
        length = strftime_l(text, sizeof text, "%A %d. %B %Y %H:%M:%S", &parts, names.Get());
    } else {
        const char* pattern = format == "short"   ? "%d.%m.%Y %H:%M:%S"
                              : format == "date"  ? "%Y-%m-%d"
                              : format == "date2" ? "%d.%m.%Y"
                                                  : "%Y%m%d%H%M%S";
        length = std::strftime(text, sizeof text, pattern, &parts);
    }
    return std::string(text, length);
}

int Utils::DiffTime(int64_t a, int64_t b)
{
    // Wide enough for any two times; rounded towards minus infinity.
    const __int128 difference = static_cast<__int128>(b) - a;
    // Division truncates towards zero, so a negative remainder needs one day less: from 100 to 99
    // the difference is -1 second, the quotient 0 and the result -1. A difference of 86399 seconds
    // still gives 0.
    __int128 days = difference / 86400;
    if (difference % 86400 != 0 && difference < 0)
        --days;
    return static_cast<int>(days);
}

void Utils::AddDays2Filetime(const qelwin::FILETIME& in, qelwin::FILETIME& out, unsigned days)
{
    // The halves are joined to one 64-bit count and the days widened before the multiplication,
    // which would overflow 32 bits otherwise. The sum is complete before the output is written, so
    // both arguments may be the same object.
    const uint64_t value = (static_cast<uint64_t>(in.dwHighDateTime) << 32 | in.dwLowDateTime) +
                           static_cast<uint64_t>(days) * 86400 * qelwin::kFileTimeUnitsPerSecond;
    out.dwLowDateTime = static_cast<uint32_t>(value);
    out.dwHighDateTime = static_cast<uint32_t>(value >> 32);
}

} // namespace QelPKI2Lib
