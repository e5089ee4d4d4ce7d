#include "signer/TCertInfo.h"

#include <strings.h>

#include <algorithm>

#include "platform/FileTime.h"

#include "signer/TUtil.h"

std::string TCertInfo::GetSerialNumberDec() const {
    return serialHex.empty() ? std::string() : TUtil::HexToDecimal(serialHex);
}

bool TCertInfo::IsQualified() const {
    return std::find(qcStatementOids.begin(), qcStatementOids.end(), "0.4.0.1862.1.1") != qcStatementOids.end();
}

bool TCertInfo::IsSameHolder(const std::string& otherUserId, bool qualified) const {
    return IsQualified() == qualified && !userId.empty() && userId == otherUserId;
}

int64_t TCertInfo::GetTimeToExpiry() const {
    // Both ends in the same zone: the difference is the one of UTC times.
    return static_cast<int64_t>(notAfter) - qelwin::FileTimeNowUtc();
}

int TCertInfo::GetDaysToExpiry() const { return static_cast<int>(GetTimeToExpiry() / 864000000000LL); }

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
