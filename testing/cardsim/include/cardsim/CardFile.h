// One node of the card's ISO/IEC 7816-4 file system: a dedicated file (DF)
// or an elementary file (transparent or record), with its PIN objects.
#pragma once
#include "cardsim/Bytes.h"

#include <memory>
#include <string>

namespace CardSim {

enum class FileKind { Df, Transparent, Records };

// Life-cycle status bytes (tag 8A).
constexpr uint8_t kLcsCreation = 0x03;
constexpr uint8_t kLcsOperational = 0x05;

struct PinObject {
    uint8_t ref = 0;
    Bytes value;
    int maxTries = 3;
    int triesLeft = 3;
    uint8_t pukRef = 0;      // reference whose value unblocks this one (0: none)
    Bytes resetCode;         // resetting code of RESET RETRY COUNTER P1 1x
    bool deactivated = false;
    uint8_t mirrorRecord = 0; // record of MF/0013 mirroring tries (96) and state (91)
    bool verified = false;   // volatile: cleared on reset
};

struct CardFile {
    uint16_t fid = 0;
    FileKind kind = FileKind::Transparent;
    Bytes fcp;               // the control parameters as created (62 L ...)
    uint8_t lcs = kLcsOperational;
    uint8_t fdb = 0;
    uint8_t sfi = 0;         // 0: none
    size_t size = 0;         // transparent: content size; records: byte budget
    size_t maxRecordSize = 0;
    size_t maxRecords = 0;
    int rule = -1;           // rule record (tag 8B), -1: none
    Bytes data;              // transparent content
    std::vector<Bytes> records;
    std::vector<PinObject> pins;
    std::string keyPem;      // private key held by a key file (PEM), empty: none
    CardFile* parent = nullptr;
    std::vector<std::unique_ptr<CardFile>> children;

    // Builds a file from CREATE FILE data (with or without the 62 wrapper).
    // Returns nullptr and sets error on a malformed or incomplete template.
    static std::unique_ptr<CardFile> FromFcp(const Bytes& fcp, std::string& error);

    // A copy of this file and everything below it, without a parent.
    std::unique_ptr<CardFile> Clone() const;

    bool IsDf() const { return kind == FileKind::Df; }
    CardFile* Child(uint16_t id) const;
    CardFile* ChildBySfi(uint8_t id) const;
    CardFile* AddChild(std::unique_ptr<CardFile> child);
    bool RemoveChild(uint16_t id);
    size_t RecordBytes() const;
    // Memory taken by this file and everything below it.
    size_t Allocated() const;
    // File identifiers from the MF down to this file.
    std::vector<uint16_t> Path() const;
    PinObject* Pin(uint8_t ref);
};

// Memory a DF takes besides its children.
constexpr size_t kDfOverhead = 64;

} // namespace CardSim
