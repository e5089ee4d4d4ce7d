// Access rules: records of the DF's rule file 0030, each a list of access
// modes (80 access-mode byte, 81-8F command header) followed by security
// conditions (90 always, 97 never, A4/B4/B6/B8 templates, AF all of, A0 one of).
#include "cardsim/Card.h"
#include "cardsim/Tlv.h"

namespace CardSim {

namespace {

bool ModeMatches(const Tlv& mode, uint8_t accessBit, const CommandApdu& c)
{
    if (mode.tag == 0x80)
        return !mode.value.empty() && (mode.value[0] & accessBit) != 0;
    // Header description: low nibble bits say which of CLA INS P1 P2 follow.
    uint8_t present = mode.tag & 0x0F;
    size_t pos = 0;
    int ins = -1, p1 = -1, p2 = -1;
    if (present & 0x08)
        ++pos;
    if ((present & 0x04) && pos < mode.value.size())
        ins = mode.value[pos++];
    if ((present & 0x02) && pos < mode.value.size())
        p1 = mode.value[pos++];
    if ((present & 0x01) && pos < mode.value.size())
        p2 = mode.value[pos++];
    if (ins != c.ins)
        return false;
    // PERFORM SECURITY OPERATION is told apart by P1 P2; other commands by INS.
    if (c.ins == 0x2A)
        return (p1 < 0 || p1 == c.p1) && (p2 < 0 || p2 == c.p2);
    return true;
}

} // namespace

PinObject* Card::FindPinFor(const CardFile* df, uint8_t ref) const
{
    if (ref & 0x80) {
        for (const CardFile* f = df; f; f = f->parent)
            for (const auto& pin : f->pins)
                if (pin.ref == ref)
                    return const_cast<PinObject*>(&pin);
        return nullptr;
    }
    return state_.mf->Pin(ref);
}

bool Card::ConditionHolds(const CardFile& df, const Tlv& condition, bool secured, int depth) const
{
    if (depth > 4)
        return false;
    switch (condition.tag) {
    case 0x90:
        return true;
    case 0x97:
        return false;
    case 0xAF:
    case 0xA0: {
        std::vector<Tlv> inner;
        if (!ParseTlvs(condition.value, inner, 16) || inner.empty())
            return false;
        bool all = condition.tag == 0xAF;
        for (const auto& part : inner) {
            bool holds = ConditionHolds(df, part, secured, depth + 1);
            if (all && !holds)
                return false;
            if (!all && holds)
                return true;
        }
        return all;
    }
    case 0xA4:
    case 0xB4:
    case 0xB6:
    case 0xB8: {
        std::vector<Tlv> inner;
        if (!ParseTlvs(condition.value, inner, 16))
            return false;
        const Tlv* ref = FindTlv(inner, 0x83);
        if (ref && (ref->value.size() == 1 || ref->value.size() == 2)) {
            const PinObject* pin = FindPinFor(&df, ref->value.back());
            return pin && pin->verified;
        }
        // A key reference (mutual authentication) or a secure-messaging template.
        return secured && (ref || condition.tag != 0xA4);
    }
    default:
        return false;
    }
}

bool Card::RuleAllows(const CardFile& df, int rule, uint8_t accessBit, const CommandApdu& c, bool secured, bool& matched) const
{
    matched = false;
    const CardFile* arr = df.Child(0x0030);
    if (!arr || arr->kind != FileKind::Records || rule < 1 || static_cast<size_t>(rule) > arr->records.size())
        return true;
    std::vector<Tlv> objects;
    if (!ParseTlvs(arr->records[static_cast<size_t>(rule) - 1], objects, 64))
        return false;
    bool inConditions = false;
    bool groupMatches = false;
    bool allowed = false;
    for (const auto& object : objects) {
        bool isMode = object.tag >= 0x80 && object.tag <= 0x8F;
        if (isMode) {
            if (inConditions) {
                if (groupMatches) {
                    matched = true;
                    return allowed;
                }
                inConditions = false;
                allowed = false;
            }
            groupMatches = groupMatches || ModeMatches(object, accessBit, c);
        } else {
            inConditions = true;
            if (groupMatches)
                allowed = allowed || ConditionHolds(df, object, secured, 0);
        }
    }
    matched = groupMatches;
    return groupMatches && allowed;
}

uint16_t Card::CheckFileAccess(const CardFile& file, uint8_t accessBit, const CommandApdu& c, bool secured) const
{
    if (file.rule < 0)
        return 0;
    const CardFile* df = file.IsDf() ? &file : file.parent;
    if (!df || file.lcs == kLcsCreation || df->lcs == kLcsCreation)
        return 0;
    bool matched = false;
    return RuleAllows(*df, file.rule, accessBit, c, secured, matched) ? 0 : 0x6982;
}

} // namespace CardSim
