#include "signer/TSigner.h"

#include <atomic>

#include "signer/TConfig.h"
#include "signer/TLog.h"
#include "signer/TResource.h"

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
    SetLastError(0);
}

void TSigner::SetLastError(uint32_t number) {
    lastErrorNumber_ = number;
    TResource::GetInstance()->FormatErrorText(lastErrorText_, static_cast<int>(number));
}

bool TSigner::CheckFileOperation() {
    if (!IsHosted())
        return true;
    SetLastError(kErrorFileNotPermitted);
    return false;
}

void TSigner::SetHosted() { g_hosted.store(1); }

bool TSigner::IsHosted() { return g_hosted.load() != 0; }
