#include "signer/TSigner.h"

#include <atomic>

#include "platform/LastError.h"
#include "signer/TConfig.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TUtil.h"

namespace {
std::atomic<uint32_t> g_hosted{0};
}

TSigner::TSigner() { Reset(); }

TSigner::~TSigner() {
    // The shared log and texts start over at their defaults; holders still
    // working in other threads keep theirs until they are done.
    TLog::ReleaseInstance();
    TResource::ReleaseInstance();
}

void TSigner::Reset() {
    TConfig& config = TConfig::GetInstance();
    config.SetRegistryKey(kRegistryKey);
    config.Load();
    TResource::GetInstance()->ResetCodePage();
    TLog::GetInstance()->Trim(0, 0);
    StoreLastError(0, std::string()); // the emptied log stays empty
}

void TSigner::StoreLastError(uint32_t number, const std::string& argument) {
    lastErrorNumber_ = number;
    TResource::GetInstance()->FormatErrorTextWith(lastErrorText_, static_cast<int>(number), argument);
}

void TSigner::SetLastError(uint32_t number, const std::string& argument) {
    const uint32_t systemError = qelwin::GetLastError();
    StoreLastError(number, argument);
    TLog::WriteStr(number == 0 ? 8 : 1, "error " + std::to_string(number) + ": " + lastErrorText_);
    qelwin::SetLastError(systemError);
    if (number != 0 && systemError != 0)
        TLog::WriteStr(1, TUtil::GetLastErrorText());
}

bool TSigner::CheckFileOperation() {
    if (!IsHosted())
        return true;
    SetLastError(kErrorFileNotPermitted);
    return false;
}

void TSigner::SetHosted() { g_hosted.store(1); }

bool TSigner::IsHosted() { return g_hosted.load() != 0; }
