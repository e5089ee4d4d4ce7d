/*
 * Keeps a list of strings in one registry key: the count under `ncerts`, the strings under the
 * decimal names 0, 1, 2 and so on. Writing stores the count first and leaves values of a longer,
 * earlier list in place; deleting those is a separate call. Reading skips a bad value and goes on
 * with the next, which is why each string carries its index.
 */
#include "signer/certificates/RegistryCertList.h"

#include <algorithm>

#include "signer/CReg.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/certificates/NumberText.h"

namespace {

constexpr uint32_t kWarning = 2;
constexpr uint32_t kValueBuffer = 8192;

} // namespace

void WarnSkippedListValue(const std::string& keyPath, uint32_t index, const char* reason) {
    TLog::Write(kWarning, "registry value '%s\\%u' skipped: %s", keyPath.c_str(), index, reason);
}

bool ReadRegistryList(CReg& key, const std::string& keyPath, std::vector<RegistryListValue>& values) {
    uint32_t count = 0;
    if (!key.QueryDWordAny("ncerts", &count))
        return false;
    // A count beyond the values the key holds cannot make the loop run on.
    const uint64_t end = std::min<uint64_t>(count, key.IndexedValueEnd());
    std::vector<uint8_t> buffer(kValueBuffer);
    for (uint64_t i = 0; i < end; ++i) {
        const auto index = static_cast<uint32_t>(i);
        std::fill(buffer.begin(), buffer.end(), 0);
        uint32_t length = 0;
        if (!key.QueryValue(NumToStr(static_cast<int32_t>(index)), buffer.data(), kValueBuffer, &length)) {
            // A second query without a buffer tells a value that exists but could not be read from
            // a gap in the numbering, which is passed over silently.
            if (key.QueryValue(NumToStr(static_cast<int32_t>(index)), nullptr, 0, nullptr))
                WarnSkippedListValue(keyPath, index, "unreadable");
            continue;
        }
        const auto zero = std::find(buffer.begin(), buffer.begin() + length, 0);
        values.push_back({index, std::string(buffer.begin(), zero)});
    }
    return true;
}

bool WriteRegistryList(CReg& key, const std::vector<std::string>& texts) {
    if (!key.SetDWord("ncerts", static_cast<uint32_t>(texts.size()))) {
        TUtil::LogLastError(kWarning, "writing to the registry failed: ncerts");
        return false;
    }
    bool all = true;
    // The call stands before `&& all`, so one failed value does not keep the later ones from being
    // written.
    for (size_t i = 0; i < texts.size(); ++i)
        all = key.SetString(NumToStr(static_cast<int32_t>(i)), texts[i]) && all;
    if (!all)
        TUtil::LogLastError(kWarning, "writing to the registry failed: ");
    return all;
}

void DeleteRegistryListTail(CReg& key, uint32_t from) {
    // Ends at the first number that cannot be deleted: from 3, with values 0 to 4 present, it
    // deletes 3 and 4 and stops at 5.
    for (uint64_t i = from; i <= INT32_MAX && key.DeleteValue(NumToStr(static_cast<int32_t>(i))); ++i) {
    }
}
