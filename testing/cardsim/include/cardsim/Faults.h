// Faults a test can make the card show on purpose.
#pragma once
#include "cardsim/Bytes.h"

#include <string>

namespace CardSim {

struct SwOverride {
    Bytes pattern;   // command prefix to match
    Bytes mask;      // FF: byte compared, 0F/F0/00: wildcard nibbles
    int nth = 1;     // the Nth matching command gets the status word
    uint16_t sw = 0;
    int seen = 0;
    bool secured = false; // ssw: matched on the unwrapped command, answered in secure messaging
    bool removes = false; // removeon: the card leaves instead of answering
};

struct FaultPlan {
    std::vector<SwOverride> swOverrides;
    // Command counts run from the start of the card object (all commands).
    long removeAfter = -1;     // card removed when command N+1 arrives (its answer is lost)
    long pulledAfter = -1;     // card removed right after the answer to command N
    long resetAfter = -1;      // card state reset after the Nth answer
    long memoryLimit = -1;     // total memory in bytes (CREATE FILE gets 6A84)
    long recordLimit = -1;     // APPEND RECORD gets 6981 at this many records
    long badMacAt = -1;        // the Nth secured answer carries a wrong checksum
    long challengeLength = -1; // GET CHALLENGE answers this many bytes
    long readBinaryLimit = -1; // READ BINARY answers at most this many bytes

    // Adds one fault given as text:
    //   sw=<hex pattern, ? for any nibble>:<nth>:<status word>
    //   ssw=<same>: for a secured command, matched on its plain form and
    //       answered inside secure messaging as the card's own answer
    //   removeon=<same pattern>:<nth>: the card removed when that command
    //       arrives (as received; its answer is lost)
    //   remove=N  pulled=N  reset=N  memory=N  records=N  badmac=N  challenge=N  readbinary=N
    bool Add(const std::string& spec, std::string& error);
    // The status word forced on this command, 0 when none.
    uint16_t OverrideFor(const Bytes& command);
    // The same for the plain form of a secured command (ssw rules).
    uint16_t SecuredOverrideFor(const Bytes& plainCommand);
    // True when a removeon rule takes the card out at this command.
    bool RemovesOn(const Bytes& command);

private:
    uint16_t Match(const Bytes& command, bool secured, bool removes);
};

} // namespace CardSim
