#include "CertificateFilter.h"

#include "ExtText.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

namespace QelPennonExt {
namespace {

constexpr int32_t kFilterInvalid = static_cast<int32_t>(0x8782001c);

std::wstring Member(const Json::Value& entry, const char* name)
{
    if (entry.isNull())
        return std::wstring();
    const Json::Value& value = entry[name];
    if (value.isNull())
        return std::wstring();
    return ToWide(value.asString(), "UTF-8");
}

bool Matches(const SubjectNames& entry, const Certificate& certificate)
{
    if (entry.givenName.empty() && entry.surname.empty() && entry.email.empty())
        return true;
    const SubjectNames names = certificate.GetSubjectNames();
    if (!entry.givenName.empty() && entry.givenName != names.givenName)
        return false;
    if (!entry.surname.empty() && entry.surname != names.surname)
        return false;
    if (!entry.email.empty()) {
        const std::vector<std::wstring> addresses = certificate.GetAltNames()[0];
        if (std::find(addresses.begin(), addresses.end(), entry.email) == addresses.end() &&
            entry.email != names.email)
            return false;
    }
    return true;
}

} // namespace

bool CertificateFilter::Accepts(const Certificate& certificate) const
{
    if (!serialNumbers.empty()) {
        const std::string serial =
            ToUpper(serialsAreHex ? certificate.GetSerialNumberHex() : certificate.GetSerialNumberDec());
        bool found = false;
        for (const std::string& entry : serialNumbers)
            if (ToUpper(entry) == serial)
                found = true;
        if (!found)
            return false;
    }
    if (subjectEntries.empty())
        return true;
    for (const SubjectNames& entry : subjectEntries)
        if (Matches(entry, certificate))
            return true;
    return false;
}

CertificateFilter ParseCertificateFilter(const std::string& text)
{
    CertificateFilter filter;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Arrays and objects inside each other are bounded by jsoncpp's own
    // stack limit (1000).
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
            throw kFilterInvalid;
        if (!root.isNull() && !root.isObject())
            throw kFilterInvalid;
        if (root.isNull())
            return filter;
        const Json::Value& names = root["SubjectNames"];
        if (!names.isArray())
            return filter;
        for (const Json::Value& entry : names) {
            if (!entry.isNull() && !entry.isObject())
                throw kFilterInvalid;
            SubjectNames subject;
            subject.givenName = Member(entry, "GivenName");
            subject.surname = Member(entry, "Surname");
            subject.email = Member(entry, "Email");
            filter.subjectEntries.push_back(subject);
        }
    } catch (const Json::Exception&) {
        throw kFilterInvalid;
    }
    return filter;
}

CertificateFilter SerialNumberFilter(const std::string& serials, bool hexadecimal)
{
    CertificateFilter filter;
    filter.serialsAreHex = hexadecimal;
    size_t start = 0;
    for (;;) {
        const size_t end = serials.find(';', start);
        const std::string piece = serials.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos && piece.empty())
            break;
        const size_t first = piece.find_first_not_of(" \t\r\n");
        filter.serialNumbers.push_back(
            first == std::string::npos ? std::string() : piece.substr(first, piece.find_last_not_of(" \t\r\n") - first + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return filter;
}

} // namespace QelPennonExt
