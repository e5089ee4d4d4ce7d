#include "agent/JsonReading.h"

#include <cmath>
#include <stdexcept>

namespace QelREVOduroruVodu {
namespace {

[[noreturn]] void Refuse(const char* what)
{
    throw std::runtime_error(std::string("JSON value ") + what);
}

} // namespace

std::string ReadText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return std::string();
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_number())
        return value.dump();
    Refuse("is not convertible to string");
}

std::vector<std::string> ReadTextList(const Json& value)
{
    std::vector<std::string> list;
    if (value.is_object() && !value.empty())
        Refuse("is an object, not a list");
    if (value.is_array())
        for (const Json& element : value)
            list.push_back(ReadText(element));
    return list;
}

int64_t ReadSigned(const Json& value, int64_t minimum, int64_t maximum)
{
    if (value.is_null())
        return 0;
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(maximum))
            Refuse("is out of the integer range");
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        if (number < minimum || number > maximum)
            Refuse("is out of the integer range");
        return number;
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!(number >= static_cast<double>(minimum) && number <= static_cast<double>(maximum)))
            Refuse("is out of the integer range");
        return static_cast<int64_t>(number);
    }
    Refuse("is not convertible to an integer");
}

uint64_t ReadUnsigned(const Json& value, uint64_t maximum)
{
    if (value.is_null())
        return 0;
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        if (number > maximum)
            Refuse("is out of the unsigned integer range");
        return number;
    }
    if (value.is_number_integer())
        Refuse("is negative for an unsigned integer");
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // 2^64 itself is already outside
        if (!(number >= 0 && number < 18446744073709551616.0 && number <= static_cast<double>(maximum)))
            Refuse("is out of the unsigned integer range");
        return static_cast<uint64_t>(number);
    }
    Refuse("is not convertible to an unsigned integer");
}

double ReadDouble(const Json& value)
{
    if (value.is_null())
        return 0;
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number())
        return value.get<double>();
    Refuse("is not convertible to a floating-point number");
}

} // namespace QelREVOduroruVodu
