// The fixed behaviour of one card product and the settings a test gives it
// (secure-messaging keys, terminal serial). Saved with the card image.
#pragma once
#include "cardsim/Bytes.h"

#include <map>
#include <string>

namespace CardSim {

enum class Protocol { T0, T1 };

// A command that is refused with 6982 outside secure messaging when the
// current DF lies at or below the path.
struct SmRequirement {
    uint8_t ins = 0;
    std::vector<uint16_t> path;
};

struct CardProfile {
    int type = 0;                 // 1: 3.0, 2: 3.5, 3: 3.5 eSign, 4: 3.7
    std::string name;
    Bytes atr;
    Protocol protocol = Protocol::T1;
    bool extendedLength = true;
    bool searchRecord = false;    // SEARCH RECORD implemented
    size_t totalMemory = 57789;
    // Mutual authentication (empty keys: not offered).
    Bytes smMacKey;
    Bytes smEncKey;
    Bytes snIfd;                  // expected terminal serial; empty: not checked
    std::vector<SmRequirement> smRequired;
    // Key numbers whose key files differ from 0Fkk / 0Ekk.
    std::map<uint8_t, uint8_t> keyFileMap;
    // eSign slots: key number -> record of 0604/0013.
    std::map<uint8_t, uint8_t> slotRecords;
    uint16_t esignDf = 0x0604;
    // Any of these references verified in the eSign DF allows slot keys.
    std::vector<uint8_t> esignPins;
    bool esignSignatureConsumesPin = false; // one slot signature per verification
    bool exportTemplate = false;  // GENERATE writes a signed key-export template
    uint8_t exportKey = 0x39;     // card key signing the template
    // T=0 options
    bool wrongLe6C = false;       // case 2 with a wrong Le answered 6Cxx
    bool readRecordLongLe6282 = false;
    bool rrcRequiresBlocked = false; // RESET RETRY COUNTER on a code not blocked: 6985
    int ingenicoPolls = -1;       // reader emulation of the 80 24/2C exchange; -1: off
    uint16_t ingenicoResult = 0x9000;

    static CardProfile ForType(int type);
    // "3.0", "3.5", "3.5esign", "3.7" or "1".."4"; type 0 when unknown.
    static int TypeFromName(const std::string& name);
};

} // namespace CardSim
