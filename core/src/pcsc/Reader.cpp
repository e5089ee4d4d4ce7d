#include "core/Reader.h"

#include "core/CoreLog.h"
#include "core/ReaderCardPair.h"
#include "core/ReaderWatcher.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

Reader::Reader(ReaderCardPair* pair, const char* name, bool hasPinPad)
    : pair_(pair), name_(name != nullptr ? name : ""), hasPinPad_(hasPinPad)
{
    state_.szReader = name_.c_str();
    state_.pvUserData = this;
    Watch();
}

Reader::~Reader()
{
    Unwatch();
}

bool Reader::IsIngenicoReader() const
{
    return pair_ != nullptr && IsIngenicoReaderType(pair_->GetReaderType());
}

const SCARD_READERSTATEA* Reader::GetReaderState(bool force)
{
    if (stateValid_ && !force)
        return &state_;
    if (UpdateReaderStateOwnContext(nullptr) != 0)
        return nullptr;
    return &state_;
}

void Reader::Refresh()
{
    forcedChange_.store(false);
    UpdateReaderStateOwnContext(nullptr);
    Watch();
}

int32_t Reader::UpdateReaderStateOwnContext(bool* changed)
{
    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    const LONG established = scard.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (pair_ != nullptr)
        pair_->SetLastError(established);
    if (established != 0)
        return 102;
    const int32_t result = UpdateReaderState(context, changed);
    scard.SCardReleaseContext(context);
    return result;
}

int32_t Reader::UpdateReaderState(SCARDCONTEXT context, bool* changed)
{
    const DWORD previous = state_.dwEventState;
    state_.dwCurrentState = SCARD_STATE_UNAWARE;
    state_.szReader = name_.c_str();
    state_.pvUserData = this;
    const LONG result = GetSCardInterface().SCardGetStatusChange(context, 0, &state_, 1);
    if (pair_ != nullptr)
        pair_->SetLastError(result);
    if (result != 0) {
        stateValid_ = false;
        CoreLogError(GetCoreLogTarget(), "Reader::UpdateReaderState() => %08lX",
                     static_cast<unsigned long>(static_cast<uint32_t>(result)));
        return 102;
    }
    state_.dwCurrentState = state_.dwEventState;
    stateValid_ = true;
    changed_ = forcedChange_.load() || (previous >> 16) != (state_.dwEventState >> 16);
    if (changed)
        *changed = changed_;
    CoreLogInfo(GetCoreLogTarget(), "Reader::UpdateReaderState(), EventState: %08lX => %08lX, change: %d",
                static_cast<unsigned long>(previous), static_cast<unsigned long>(state_.dwEventState),
                changed_ ? 1 : 0);
    return 0;
}

} // namespace Core
} // namespace Tarnel

namespace Tarnel {
namespace Core {

void Reader::Watch()
{
    if (watchId_.load() != 0)
        return;
    ReaderWatcher::WatchRequest request;
    request.readerName = name_;
    request.cardRemoved = [](void* reader) { static_cast<Reader*>(reader)->OnWatchEvent(); };
    request.readerGone = [](void* reader) { static_cast<Reader*>(reader)->OnWatchEnded(); };
    request.argument = this;
    watchId_.store(ReaderWatcher::Instance().Watch(std::move(request)));
}

void Reader::Unwatch()
{
    const uint64_t id = watchId_.exchange(0);
    if (id != 0)
        ReaderWatcher::Instance().Unwatch(name_, id);
}

} // namespace Core
} // namespace Tarnel
