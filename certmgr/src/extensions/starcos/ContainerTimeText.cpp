// The creation time's text apart from the rest of the containers' code: it
// is read without a card, by the parsers' library.
#include "certmgr/extensions/starcos/ContainerUtils.h"

#include <ctime>
#include <string>

#include "certmgr/Exceptions.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

int64_t ContainerUtils::LocalTimeOf(const char* digits)
{
    const std::string text(digits ? digits : "");
    std::tm time{};
    bool read = text.size() == 14 && text.find_first_not_of("0123456789") == std::string::npos;
    if (read) {
        auto field = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
        time.tm_mday = field(0, 2);
        time.tm_mon = field(2, 2) - 1;
        time.tm_year = field(4, 4) - 1900;
        time.tm_hour = field(8, 2);
        time.tm_min = field(10, 2);
        time.tm_sec = field(12, 2);
    }
    if (!read)
        throw Exceptions::InternalError(0, L"Failed to convert time from string");
    time.tm_isdst = 0;
    int64_t seconds = static_cast<int64_t>(std::mktime(&time));
    // Taken as standard time; in summer the wall clock is an hour ahead.
    if (time.tm_isdst > 0)
        seconds -= 3600;
    return seconds;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
