// Test support for programs that run inside the pcscd harness with
// simulated cards: the harness's environment, the module loaded once for the
// program with a Tarnel.ini of its own, and card data tables acquired on the
// harness's readers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CspHarness.h"
#include "testsupport/OpenSslCli.h"

namespace MinidriverTest {

// A variable of the harness's environment, empty when unset.
std::string Env(const char* name);
// The PC/SC name of the harness's reader `n`.
std::string ReaderName(int n);

// The program's folder (the module's ProgramData), its log and the module.
TestSupport::TempDir& Folder();
std::string LogPath();
Module* TheModule();
// How many lines of the module's log hold `text`.
size_t LogCount(const std::string& text);

// Loads the module before the first test and unloads it after the last; a
// failed run keeps the module's log in the harness's work folder. `ini`
// makes the Tarnel.ini text (it may make keys in Folder() first).
class ModuleEnvironment : public ::testing::Environment {
public:
    explicit ModuleEnvironment(std::function<std::string()> ini) : ini_(std::move(ini)) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::function<std::string()> ini_;
};

// A card data table of the card in reader `n`, acquired on a connection of
// its own and deleted at the end.
struct AcquiredTable {
    explicit AcquiredTable(int n = 1, qelwin::DWORD version = 7);
    ~AcquiredTable();
    AcquiredTable(const AcquiredTable&) = delete;
    AcquiredTable& operator=(const AcquiredTable&) = delete;

    qelwin::CARD_DATA* Data() { return table.Data(); }
    qelwin::CARD_DATA* operator->() { return table.Data(); }

    ReaderConnection reader;
    Table table;
    qelwin::DWORD code;
};

// Appends to the table's "cmapfile" a record naming a container of a
// signature key at the next index, as the provider does before it creates
// the container; the code of the file write.
qelwin::DWORD AddMapRecord(qelwin::CARD_DATA* table, const std::u16string& name, uint16_t signatureBits);

// A PKCS #1 signature of `hash` (SHA-256 unless said otherwise) with a key
// of a container through CardSignData: the entry's code and, on success,
// the signature in the usual (big-endian) order.
struct SignResult {
    qelwin::DWORD code;
    Bytes bytes;
};
SignResult SignHash(qelwin::CARD_DATA* table, uint8_t container, qelwin::DWORD keySpec, const Bytes& hash,
                    qelwin::ALG_ID algorithm = qelwin::CALG_SHA_256);

} // namespace MinidriverTest
