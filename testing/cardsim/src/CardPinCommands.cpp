// VERIFY, CHANGE REFERENCE DATA, RESET RETRY COUNTER and the reader's own
// PIN-entry exchange.
#include "cardsim/Card.h"
#include "cardsim/Tlv.h"

#include <openssl/crypto.h>

namespace CardSim {

namespace {

// Length is compared first, which also keeps the comparison from reading past a shorter buffer.
bool SameCode(const Bytes& a, const uint8_t* b, size_t size)
{
    return a.size() == size && CRYPTO_memcmp(a.data(), b, size) == 0;
}

// The low digit carries the tries left: 3 gives 63C3. It has room for 15 at most.
uint16_t Tries(const PinObject& pin)
{
    return static_cast<uint16_t>(0x63C0 | (pin.triesLeft & 0x0F));
}

} // namespace

// References with the 80 bit belong to the current DF, others to the MF. The bit stays part of the
// reference looked up.
PinObject* Card::FindPin(uint8_t ref)
{
    if (ref & 0x80)
        return currentDf_->Pin(ref);
    return state_.mf->Pin(ref);
}

// Copies a PIN's try counter and activation state into its description record, so that reading the
// file agrees with the PIN object. Call it after changing either; a mirrorRecord of 0 means there
// is no such record, and others count from 1.
void Card::MirrorPuk(const PinObject& pin)
{
    if (pin.mirrorRecord == 0)
        return;
    CardFile* file = state_.mf->Child(0x0013);
    if (!file || file->kind != FileKind::Records || pin.mirrorRecord > file->records.size())
        return;
    Bytes& record = file->records[pin.mirrorRecord - 1];
    std::vector<Tlv> items;
    if (!ParseTlvs(record, items, 32))
        return;
    Bytes rebuilt;
    for (const auto& item : items) {
        if (item.tag == 0x96 && item.value.size() == 2)
            Append(rebuilt, {0x96, 0x02, static_cast<uint8_t>(pin.triesLeft), item.value[1]});
        else if (item.tag == 0x91 && item.value.size() == 2)
            Append(rebuilt, {0x91, 0x02, 0x00, static_cast<uint8_t>(pin.deactivated ? 0x00 : 0x01)});
        else
            Append(rebuilt, item.encoded);
    }
    record = rebuilt;
}

uint16_t Card::WrongCode(PinObject& pin)
{
    pin.verified = false;
    if (pin.triesLeft > 0)
        --pin.triesLeft;
    MirrorPuk(pin);
    return Tries(pin);
}

// Restores the counter but does not set verified, since a reset must not log the user in.
void Card::RightCode(PinObject& pin)
{
    pin.triesLeft = pin.maxTries;
    MirrorPuk(pin);
}

// Shared entry checks. The status word is set only when null is returned.
PinObject* Card::UnblockedPin(const CommandApdu& c, uint16_t& sw)
{
    PinObject* pin = c.p1 == 0x00 ? FindPin(c.p2) : nullptr;
    if (c.p1 != 0x00)
        sw = 0x6A86;
    else if (!pin)
        sw = 0x6A88;
    else if (pin->triesLeft == 0)
        sw = 0x6983;
    else
        return pin;
    return nullptr;
}

Card::Answer Card::Verify(const CommandApdu& c)
{
    uint16_t sw = 0;
    PinObject* pin = UnblockedPin(c, sw);
    if (!pin)
        return Sw(sw);
    // Empty data asks for the state and costs no try. A blocked PIN has already been answered with
    // 6983.
    if (c.data.empty())
        return Sw(pin->verified ? 0x9000 : Tries(*pin));
    if (pin->deactivated)
        return Sw(0x6984);
    if (!SameCode(pin->value, c.data.data(), c.data.size()))
        return Sw(WrongCode(*pin));
    pin->verified = true;
    RightCode(*pin);
    return Sw(0x9000);
}

Card::Answer Card::ChangeReferenceData(const CommandApdu& c)
{
    uint16_t sw = 0;
    PinObject* pin = UnblockedPin(c, sw);
    if (!pin)
        return Sw(sw);
    size_t oldSize = pin->value.size();
    // Old and new code arrive joined, split by the stored length: with a 6-byte code, 14 bytes
    // mean a new code of 8. A bad length costs no try, and the first test keeps the subtraction
    // from wrapping.
    if (c.data.size() <= oldSize || c.data.size() - oldSize > 64)
        return Sw(0x6700);
    if (!SameCode(pin->value, c.data.data(), oldSize))
        return Sw(WrongCode(*pin));
    pin->value.assign(c.data.begin() + static_cast<long>(oldSize), c.data.end());
    pin->verified = true;
    RightCode(*pin);
    return Sw(0x9000);
}

Card::Answer Card::ResetRetryCounter(const CommandApdu& c)
{
    PinObject* pin = FindPin(c.p2);
    if (!pin)
        return Sw(0x6A88);
    // Mode 0 sets a new code, mode 1 just unblocks, and mode 3 unblocks without data on the
    // strength of a verified PUK.
    uint8_t mode = c.p1 & 0x0F;
    uint8_t high = c.p1 >> 4;
    if (high > 1 || (mode != 0 && mode != 1 && mode != 3))
        return Sw(0x6A86);
    if (state_.profile.rrcRequiresBlocked && pin->triesLeft > 0 && mode != 3)
        return Sw(0x6985);
    PinObject* puk = pin->pukRef ? FindPinFor(currentDf_, pin->pukRef) : nullptr;
    if (!puk)
        return Sw(0x6982);
    Bytes newCode;
    if (mode == 3) {
        if (!c.data.empty())
            return Sw(0x6700);
        if (!puk->verified)
            return Sw(0x6982);
    } else if (high == 1) {
        // The resetting code, allowed once the PUK has been verified in this session.
        if (!puk->verified)
            return Sw(0x6982);
        const Bytes& code = pin->resetCode;
        // Mode 1 needs exactly the code and mode 0 at least one byte more: an 8-byte code means 8
        // or 9 and up.
        if (c.data.size() < code.size() || (mode == 1 && c.data.size() != code.size())
            || (mode == 0 && c.data.size() == code.size()))
            return Sw(0x6700);
        // A wrong resetting code uses up a try of the PUK, not of the PIN being reset.
        if (!SameCode(code, c.data.data(), code.size()))
            return Sw(WrongCode(*puk));
        newCode.assign(c.data.begin() + static_cast<long>(code.size()), c.data.end());
    } else {
        if (puk->deactivated)
            return Sw(0x6984);
        if (puk->triesLeft == 0)
            return Sw(0x6983);
        size_t size = puk->value.size();
        if (c.data.size() < size || (mode == 1 && c.data.size() != size) || (mode == 0 && c.data.size() == size))
            return Sw(0x6700);
        if (!SameCode(puk->value, c.data.data(), size))
            return Sw(WrongCode(*puk));
        RightCode(*puk);
        newCode.assign(c.data.begin() + static_cast<long>(size), c.data.end());
    }
    if (mode == 0)
        pin->value = newCode;
    // The PIN is usable again but must still be presented with VERIFY.
    pin->verified = false;
    RightCode(*pin);
    return Sw(0x9000);
}

Card::Answer Card::ReaderPinEntry(const CommandApdu& c)
{
    if (state_.profile.ingenicoPolls < 0 || (c.ins != 0x24 && c.ins != 0x2C))
        return Sw(0x6E00);
    if (c.data.size() != 1)
        return Sw(0x6700);
    if (c.data[0] == 0x02) {
        readerPolls_ = 0;
        return Sw(0x9000);
    }
    // Starting also counts as the first poll, since control falls through. With a setting of 2,
    // the start and the next poll answer 6100, and the third call gets the result.
    if (c.data[0] == 0x00)
        readerPolls_ = state_.profile.ingenicoPolls;
    if (readerPolls_ > 0) {
        --readerPolls_;
        return Sw(0x6100);
    }
    return Sw(state_.profile.ingenicoResult);
}

} // namespace CardSim
