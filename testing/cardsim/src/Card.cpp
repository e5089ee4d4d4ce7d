#include "cardsim/Card.h"

#include <stdexcept>

namespace CardSim {

Card::Card(CardState state) : state_(std::move(state))
{
    if (!state_.mf || !state_.mf->IsDf())
        throw std::invalid_argument("a card needs a master file");
    state_.mf->parent = nullptr;
    ClearVolatile();
}

void Card::ClearVolatile()
{
    currentDf_ = state_.mf.get();
    currentEf_ = nullptr;
    mse_.clear();
    hash_.clear();
    challenge_.clear();
    sm_.reset();
    pendingResponse_.clear();
    chain_.clear();
    readerPolls_ = 0;
    std::vector<CardFile*> stack{state_.mf.get()};
    while (!stack.empty()) {
        CardFile* file = stack.back();
        stack.pop_back();
        for (auto& pin : file->pins)
            pin.verified = false;
        for (auto& child : file->children)
            stack.push_back(child.get());
    }
}

void Card::PowerOn()
{
    removed_ = false;
    powered_ = true;
    ClearVolatile();
    log_.AddText("EV", "power on");
}

void Card::PowerOff()
{
    powered_ = false;
    ClearVolatile();
    log_.AddText("EV", "power off");
}

void Card::Reset()
{
    if (removed_)
        return;
    powered_ = true;
    ClearVolatile();
    log_.AddText("EV", "reset");
}

size_t Card::FreeMemory() const
{
    size_t total = state_.profile.totalMemory;
    if (faults_.memoryLimit >= 0 && static_cast<size_t>(faults_.memoryLimit) < total)
        total = static_cast<size_t>(faults_.memoryLimit);
    size_t used = state_.mf->Allocated();
    return used >= total ? 0 : total - used;
}

Bytes Card::Transmit(const Bytes& command)
{
    if (!powered_ || removed_)
        return {};
    const bool counted = faults_.removeAfter >= 0 && commandCount_ >= faults_.removeAfter;
    if (counted || faults_.RemovesOn(command)) {
        removed_ = true;
        powered_ = false;
        if (counted)
            faults_.removeAfter = -1;
        commandCount_ = 0;
        log_.AddText("EV", "removed");
        return {};
    }
    ++commandCount_;
    log_.Add("C", command);
    Bytes answer = Process(command);
    log_.Add("R", answer);
    if (faults_.resetAfter >= 0 && commandCount_ == faults_.resetAfter) {
        ClearVolatile();
        log_.AddText("EV", "reset");
    }
    if (faults_.pulledAfter >= 0 && commandCount_ >= faults_.pulledAfter) {
        // The answer goes out; then the card leaves the reader.
        removed_ = true;
        powered_ = false;
        faults_.pulledAfter = -1;
        commandCount_ = 0;
        log_.AddText("EV", "removed");
    }
    return answer;
}

static Bytes WithSw(Bytes data, uint16_t sw)
{
    data.push_back(static_cast<uint8_t>(sw >> 8));
    data.push_back(static_cast<uint8_t>(sw));
    return data;
}

Bytes Card::Process(const Bytes& raw)
{
    CommandApdu command;
    if (!ParseCommandApdu(raw, command))
        return WithSw({}, 0x6700);
    if (command.extended && !state_.profile.extendedLength)
        return WithSw({}, 0x6700);
    if (uint16_t sw = faults_.OverrideFor(raw))
        return WithSw({}, sw);
    if (command.ins == 0xC0 && (command.cla & 0x0C) == 0) {
        Answer answer = GetResponse(command);
        return WithSw(answer.data, answer.sw);
    }
    pendingResponse_.clear();

    bool securedCommand = (command.cla & 0x0C) == 0x0C && command.cla != 0x80;
    if (securedCommand) {
        if (!sm_)
            return WithSw({}, 0x6988);
        CommandApdu plain;
        if (uint16_t sw = sm_->Unwrap(command, plain)) {
            sm_.reset();
            return WithSw({}, sw);
        }
        log_.Add("SC", plain.Encode());
        Answer answer = DispatchSecured(plain);
        log_.Add("SR", WithSw(answer.data, answer.sw));
        if (!sm_)
            return WithSw(answer.data, answer.sw);
        ++securedAnswers_;
        bool corrupt = faults_.badMacAt >= 0 && securedAnswers_ == faults_.badMacAt;
        return sm_->Wrap(answer.data, answer.sw, corrupt);
    }

    Answer answer = Dispatch(command, false);
    if (state_.profile.protocol == Protocol::T0 && answer.sw == 0x9000 && !answer.data.empty()) {
        if (!command.hasLe) {
            // T=0 drops the Le of case 4: the data waits for GET RESPONSE.
            pendingResponse_ = answer.data;
            size_t size = pendingResponse_.size();
            return WithSw({}, static_cast<uint16_t>(0x6100 | (size >= 256 ? 0 : size)));
        }
        if (state_.profile.wrongLe6C && command.data.empty() && command.le != 0
            && command.le != answer.data.size() && answer.data.size() < 256)
            return WithSw({}, static_cast<uint16_t>(0x6C00 | answer.data.size()));
    }
    return WithSw(answer.data, answer.sw);
}

Card::Answer Card::DispatchSecured(const CommandApdu& plain)
{
    if (uint16_t sw = faults_.SecuredOverrideFor(plain.Encode()))
        return Sw(sw);
    return Dispatch(plain, true);
}

Card::Answer Card::Dispatch(const CommandApdu& command, bool secured)
{
    if (command.cla == 0x80)
        return ReaderPinEntry(command);
    if (command.cla & ~0x1C)
        return Sw(0x6E00);
    if (command.cla & 0x10) {
        if (command.data.empty() || chain_.size() + command.data.size() > 4096) {
            chain_.clear();
            return Sw(0x6700);
        }
        if (!chain_.empty() && chainIns_ != command.ins)
            chain_.clear();
        chainIns_ = command.ins;
        Append(chain_, command.data);
        return Sw(0x9000);
    }
    if (!chain_.empty()) {
        CommandApdu whole = command;
        if (chainIns_ == command.ins)
            whole.data = Concat({chain_, command.data});
        chain_.clear();
        if (NeedsSecureMessaging(whole) && !secured)
            return Sw(0x6982);
        return Execute(whole, secured);
    }
    if (NeedsSecureMessaging(command) && !secured)
        return Sw(0x6982);
    return Execute(command, secured);
}

bool Card::NeedsSecureMessaging(const CommandApdu& command) const
{
    std::vector<uint16_t> path = currentDf_->Path();
    for (const auto& rule : state_.profile.smRequired) {
        if (rule.ins != command.ins || path.size() < rule.path.size())
            continue;
        if (std::equal(rule.path.begin(), rule.path.end(), path.begin()))
            return true;
    }
    return false;
}

Card::Answer Card::Execute(const CommandApdu& c, bool secured)
{
    try {
        switch (c.ins) {
        case 0xA4: return Select(c);
        case 0xB0: return ReadBinary(c, secured);
        case 0xD6: return UpdateBinary(c, secured);
        case 0xB2: return ReadRecord(c, secured);
        case 0xDC: return UpdateRecord(c, secured);
        case 0xE2: return AppendRecord(c, secured);
        case 0xA2: return state_.profile.searchRecord ? SearchRecord(c, secured) : Sw(0x6D00);
        case 0xE0: return CreateFile(c);
        case 0xE4: return DeleteFile(c, secured);
        case 0x44: return ActivateFile(c);
        case 0x20: return Verify(c);
        case 0x24: return ChangeReferenceData(c);
        case 0x2C: return ResetRetryCounter(c);
        case 0x22: return Mse(c);
        case 0x2A: return Pso(c, secured);
        case 0x88: return InternalAuthenticate(c, secured);
        case 0x46: return Generate(c, secured);
        case 0xE6: return Terminate(c, secured);
        case 0x84: return GetChallenge(c);
        case 0x82: return MutualAuthenticate(c);
        default: return Sw(0x6D00);
        }
    } catch (const std::exception& e) {
        log_.AddText("EV", std::string("internal error: ") + e.what());
        return Sw(0x6F00);
    }
}

Card::Answer Card::GetResponse(const CommandApdu& c)
{
    if (pendingResponse_.empty())
        return Sw(0x6985);
    size_t want = c.hasLe ? c.ExpectedLength() : 256;
    size_t take = std::min(want, pendingResponse_.size());
    Answer answer{Bytes(pendingResponse_.begin(), pendingResponse_.begin() + static_cast<long>(take)), 0x9000};
    pendingResponse_.erase(pendingResponse_.begin(), pendingResponse_.begin() + static_cast<long>(take));
    if (!pendingResponse_.empty())
        answer.sw = static_cast<uint16_t>(0x6100 | (pendingResponse_.size() >= 256 ? 0 : pendingResponse_.size()));
    return answer;
}

} // namespace CardSim
