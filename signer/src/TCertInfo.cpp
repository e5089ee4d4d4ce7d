#include "signer/TCertInfo.h"

#include <strings.h>

#include "signer/TUtil.h"

std::string TCertInfo::GetSerialNumberDec() const {
    return serialHex.empty() ? std::string() : TUtil::HexToDecimal(serialHex);
}

bool StripUserIdPrefix(const std::string& value, std::string& rest) {
    static const char kPrefix[] = "Qel - ";
    constexpr size_t kLength = sizeof kPrefix - 1;
    if (value.size() < kLength || strncasecmp(value.c_str(), kPrefix, kLength) != 0)
        return false;
    rest = value.substr(kLength);
    return true;
}

std::string UserIdOf(const std::vector<TRDNAttr>& altNames, const std::vector<TRDNAttr>& subjectRdns) {
    for (const TRDNAttr& entry : altNames)
        if (entry.oid == "1.3.6.1.4.1.58213.4.6" && !entry.value.empty())
            return entry.value;
    std::string rest;
    for (const TRDNAttr& attr : subjectRdns)
        if (attr.oid == "2.5.4.5" && StripUserIdPrefix(attr.value, rest))
            return rest;
    return {};
}
