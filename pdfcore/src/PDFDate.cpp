// PDF date strings: "D:" and the year, then optional month, day, hour, minute
// and second, then an optional zone "Z", "+HH'mm'" or "-HH'mm'".
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFString.h"

#include <ctime>

namespace QelPDFCoreLib {
namespace {

// The years the conversion to seconds covers.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 3000;

[[noreturn]] void Fail(const wchar_t* text)
{
    throw PDFException(text, PDFErr::InvalidArgument, L"PDFString", L"DecodeDate");
}

// Exactly count decimal digits at the position.
bool Digits(const std::wstring& text, size_t position, size_t count, int& value)
{
    if (position + count > text.size())
        return false;
    value = 0;
    for (size_t i = position; i < position + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    return true;
}

struct DateField {
    int tm::*field;
    int low;
    int high;
    int adjust;
};

} // namespace

int64_t DecodePDFDate(const std::wstring& text)
{
    if (text.size() < 6)
        Fail(L"String is not a date");
    if (text.compare(0, 2, L"D:") != 0)
        Fail(L"String is not a date, D: is missing");
    int year = 0;
    if (!Digits(text, 2, 4, year))
        Fail(L"String is not a valid date, year decode error");

    tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mday = 1;
    size_t read = 4;
    static const DateField kFields[] = {
        {&tm::tm_mon, 1, 12, -1}, {&tm::tm_mday, 1, 31, 0}, {&tm::tm_hour, 0, 23, 0},
        {&tm::tm_min, 0, 59, 0},  {&tm::tm_sec, 0, 59, 0},
    };
    for (const DateField& field : kFields) {
        int value = 0;
        if (!Digits(text, read + 2, 2, value) || value < field.low || value > field.high)
            break;
        calendar.*field.field = value + field.adjust;
        read += 2;
    }

    int zoneHours = 0;
    int zoneMinutes = 0;
    const size_t sign = read + 2;
    const wchar_t zone = text.size() >= read + 3 ? text[sign] : L'\0';
    if (zone == L'+' || zone == L'-' || zone == L'Z') {
        int hours = 0;
        if (Digits(text, read + 3, 2, hours) && hours <= 23) {
            zoneHours = hours;
            int minutes = 0;
            if (text.size() >= read + 6 && text[read + 5] == L'\'' && Digits(text, read + 6, 2, minutes))
                zoneMinutes = minutes <= 59 ? minutes : 0;
        }
    }

    if (year < kFirstYear || year > kLastYear)
        Fail(L"String is not date, convert to time_t failed");
    const int64_t time = static_cast<int64_t>(timegm(&calendar));
    if (zone == L'Z' || (zoneHours == 0 && zoneMinutes == 0))
        return time;
    const int64_t shift = zoneHours * 3600 + zoneMinutes * 60;
    return zone == L'+' ? time - shift : time + shift;
}

} // namespace QelPDFCoreLib
