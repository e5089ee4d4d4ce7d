// softhsm2 tokens in a temporary folder for the tests of one process (on
// /dev/shm when it can be written, else under /tmp):
// SOFTHSM2_CONF points at a private configuration, and the real tools
// (softhsm2-util, pkcs11-tool, openssl) fill and read the tokens.
#pragma once

#include <string>
#include <vector>

namespace SoftHsm {

constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kPin = "1234";

// Creates the folder and configuration once per process and sets
// SOFTHSM2_CONF; returns the folder.
const std::string& Folder();
// Writes a configuration of an empty token folder ("tokens") into that
// folder, which exists; its path.
std::string WriteConfiguration(const std::string& folder);
// Initialises a token with that label in the next free slot.
void InitToken(const std::string& label);
// Runs a shell command (our own fixed texts); its standard output.
std::string Run(const std::string& command);
// What goes before a PKCS#11 program in a command of Run, so that it can
// load a module built with the sanitizers (PKCS11_TEST_PRELOAD); empty
// otherwise.
std::string ToolPrefix();
// Makes an RSA 1024 key pair of that label and id (hexadecimal) on the
// token of that label with pkcs11-tool: a signing key, that also deciphers
// when `deciphers` is set.
void MakeKeyPair(const std::string& tokenLabel, const std::string& keyLabel, const std::string& id,
                 bool deciphers = true);
// pkcs11-tool gives every public key it makes the encrypt and wrap usages:
// takes them from the public key of that label on the token holding it, so
// that the key only verifies.
void OnlyVerifies(const std::string& keyLabel);
// Removes the folder.
void Remove();

// Slot descriptions and token labels as `pkcs11-tool -L` shows them
// (softhsm2's unless another module is named); no label for an empty slot.
struct ListedSlot {
    std::string description;
    std::string label;
};
std::vector<ListedSlot> ListSlots(const std::string& module = kModule);

} // namespace SoftHsm
