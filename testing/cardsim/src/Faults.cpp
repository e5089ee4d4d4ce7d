/*
 * Reads "name=value" fault descriptions into a FaultPlan and later decides which commands they
 * hit. Add stores either a plain number or a pattern rule, and the three query methods share
 * Match, each looking at its own kind of rule. Rules count their own hits, so a query changes the
 * plan and should be made once per command.
 */
#include "cardsim/Faults.h"

#include <stdexcept>

namespace CardSim {

namespace {

// Takes the whole text as one non-negative number. Base 0 accepts decimal, 0x hex and octal with a
// leading zero, so "010" is 8, and trailing characters are refused.
bool ParseNumber(const std::string& text, long& out)
{
    try {
        size_t used = 0;
        out = std::stol(text, &used, 0);
        return used == text.size() && out >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool FaultPlan::Add(const std::string& spec, std::string& error)
{
    size_t eq = spec.find('=');
    if (eq == std::string::npos) {
        error = "fault without '=': " + spec;
        return false;
    }
    std::string name = spec.substr(0, eq);
    std::string value = spec.substr(eq + 1);
    if (name == "sw" || name == "ssw" || name == "removeon") {
        const bool removes = name == "removeon";
        if (removes)
            value += ":0"; // no status word: the card leaves
        size_t c1 = value.find(':');
        // A missing first colon leaves c2 at npos too, so the one test below covers both.
        size_t c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
        long nth = 0;
        long sw = 0;
        // The status word is hex without a prefix: "00A4:2:6A82" answers 6A82 to the second
        // command that begins with 00A4.
        if (c2 == std::string::npos || !ParseNumber(value.substr(c1 + 1, c2 - c1 - 1), nth) || nth < 1
            || !ParseNumber("0x" + value.substr(c2 + 1), sw) || sw > 0xFFFF) {
            error = removes ? "fault removeon=<pattern>:<nth> expected: " + spec
                            : "fault " + name + "=<pattern>:<nth>:<sw> expected: " + spec;
            return false;
        }
        std::string pattern = value.substr(0, c1);
        if (pattern.size() % 2) {
            error = "odd pattern length: " + spec;
            return false;
        }
        SwOverride rule;
        rule.nth = static_cast<int>(nth);
        rule.sw = static_cast<uint16_t>(sw);
        rule.secured = name == "ssw";
        rule.removes = removes;
        for (size_t i = 0; i < pattern.size(); i += 2) {
            std::string digits = pattern.substr(i, 2);
            // Each '?' frees one hex digit: "A?" gives mask 0xF0 and, with the '?' turned to 0 for
            // FromHex, pattern byte 0xA0.
            uint8_t mask = (digits[0] == '?' ? 0x00 : 0xF0) | (digits[1] == '?' ? 0x00 : 0x0F);
            for (char& c : digits)
                if (c == '?')
                    c = '0';
            try {
                rule.pattern.push_back(FromHex(digits).at(0));
            } catch (const std::exception&) {
                error = "bad pattern: " + spec;
                return false;
            }
            rule.mask.push_back(mask);
        }
        swOverrides.push_back(rule);
        return true;
    }
    long number = 0;
    if (!ParseNumber(value, number)) {
        error = "fault needs a number: " + spec;
        return false;
    }
    if (name == "remove")
        removeAfter = number;
    else if (name == "pulled")
        pulledAfter = number;
    else if (name == "reset")
        resetAfter = number;
    else if (name == "memory")
        memoryLimit = number;
    else if (name == "records")
        recordLimit = number;
    else if (name == "badmac")
        badMacAt = number;
    else if (name == "challenge")
        challengeLength = number;
    else if (name == "readbinary")
        readBinaryLimit = number;
    else {
        error = "unknown fault: " + spec;
        return false;
    }
    return true;
}

uint16_t FaultPlan::OverrideFor(const Bytes& command)
{
    return Match(command, false, false);
}

uint16_t FaultPlan::SecuredOverrideFor(const Bytes& plainCommand)
{
    return Match(plainCommand, true, false);
}

bool FaultPlan::RemovesOn(const Bytes& command)
{
    return Match(command, false, true) != 0;
}

// Compares the pattern with the start of the command, so bytes after it do not matter and an empty
// pattern fits every command. Returns 0 when no rule fires.
uint16_t FaultPlan::Match(const Bytes& command, bool secured, bool removes)
{
    for (auto& rule : swOverrides) {
        if (rule.secured != secured || rule.removes != removes || command.size() < rule.pattern.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < rule.pattern.size() && match; ++i)
            match = (command[i] & rule.mask[i]) == (rule.pattern[i] & rule.mask[i]);
        // Only a match raises the count, and equality makes the rule fire once: with nth 2 the
        // first match passes, the second fires and the third passes again. Returning here also
        // leaves the later rules uncounted for this command. A removal rule holds status word 0,
        // so it reports 1 instead.
        if (match && ++rule.seen == rule.nth)
            return removes ? 1 : rule.sw;
    }
    return 0;
}

} // namespace CardSim
