/*
 * Runs tests against softhsm2 tokens kept in a throwaway folder, through its command line tools
 * and through the PKCS#11 module itself. The first call of Folder makes the folder and sets
 * SOFTHSM2_CONF, which child processes and a module loaded later inherit. InitToken makes sure of
 * that; MakeKeyPair and OnlyVerifies do not, so a token has to be initialised before them. Remove
 * deletes the folder at the end.
 */
#include "testsupport/SoftHsm.h"
#include "testsupport/Spawn.h"

#include <gtest/gtest.h>

#include <p11-kit/pkcs11.h>

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace SoftHsm {

const std::string& Folder()
{
    // Made once per process: later calls return the same string, also after Remove has deleted the
    // directory, and a failed mkdtemp leaves it empty for good.
    static const std::string folder = [] {
        // On a memory file system when there is one: softhsm2 writes a
        // token's files again at each change of its objects.
        std::string pattern = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/qel-softhsmXXXXXX";
        if (!mkdtemp(&pattern[0]))
            return std::string();
        std::string dir = pattern;
        setenv("SOFTHSM2_CONF", WriteConfiguration(dir).c_str(), 1);
        return dir;
    }();
    return folder;
}

std::string WriteConfiguration(const std::string& folder)
{
    Run("mkdir -p '" + folder + "/tokens'");
    const std::string configuration = folder + "/softhsm2.conf";
    std::ofstream(configuration) << "directories.tokendir = " << folder
                                 << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
    return configuration;
}

std::string Run(const std::string& command)
{
    // The deleter pclose waits for the command, but its exit status is dropped: callers can judge
    // only by the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe)
        return output;
    std::array<char, 4096> buffer;
    size_t read;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), read);
    return output;
}

void InitToken(const std::string& label)
{
    Folder();
    std::string out = Run("softhsm2-util --init-token --free --label '" + label + "' --so-pin 12345678 --pin " +
                          kPin + " 2>&1");
    // Success is read from the tool's message, as Run gives no exit status; 2>&1 brings an error
    // text into the failure report.
    EXPECT_NE(out.find("has been initialized"), std::string::npos) << out;
}

void MakeKeyPair(const std::string& tokenLabel, const std::string& keyLabel, const std::string& id, bool deciphers)
{
    // Passed as separate arguments rather than a shell line, so labels need no quoting here,
    // unlike in InitToken.
    std::vector<std::string> command = {"pkcs11-tool", "--module", kModule, "--token-label", tokenLabel,
                                        "--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:1024",
                                        "--label", keyLabel, "--id", id, "--usage-sign"};
    if (deciphers)
        command.push_back("--usage-decrypt");
    EXPECT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(command)), 0) << keyLabel;
}

void Remove()
{
    if (!Folder().empty())
        Run("rm -rf '" + Folder() + "'");
}

std::string ToolPrefix()
{
    // A module built with the sanitizers needs their runtime loaded first.
    const char* preload = std::getenv("PKCS11_TEST_PRELOAD");
    // Assignments in front of a shell command hold for that command alone; the trailing space
    // separates them from it.
    return preload && *preload
               ? std::string("LD_PRELOAD='") + preload + "' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
               : std::string();
}

std::vector<ListedSlot> ListSlots(const std::string& module)
{
    const std::string prefix = ToolPrefix();
    std::istringstream lines(Run(prefix + "pkcs11-tool --module '" + module + "' -L 2>/dev/null"));
    std::vector<ListedSlot> slots;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Slot ", 0) == 0) {
            size_t colon = line.find("): ");
            // "Slot 0 (0x1): Reader" gives "Reader"; the label stays empty unless a token label
            // line follows before the next slot.
            slots.push_back({colon == std::string::npos ? std::string() : line.substr(colon + 3), ""});
        } else if (!slots.empty() && line.find("token label") != std::string::npos) {
            slots.back().label = line.substr(line.find(": ") + 2);
        }
    }
    return slots;
}

// Clears the encrypt and wrap usage of the public key with this label, going through the slots
// that hold a token. It must return void, since the ASSERT macros leave it early.
void OnlyVerifies(const std::string& keyLabel)
{
    void* module = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR p11 = nullptr;
    ASSERT_TRUE(getList != nullptr && getList(&p11) == CKR_OK);
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
    CK_SLOT_ID slots[16];
    // Capacity on the way in, number of slots on the way out; more than 16 slots make the call
    // fail.
    CK_ULONG count = 16;
    ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
    CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &publicKey, sizeof publicKey},
                              {CKA_LABEL, const_cast<char*>(keyLabel.data()), keyLabel.size()}};
    CK_BBOOL no = CK_FALSE;
    CK_ATTRIBUTE usage[] = {{CKA_ENCRYPT, &no, sizeof no}, {CKA_WRAP, &no, sizeof no}};
    std::string pin = kPin;
    int changed = 0;
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_SESSION_HANDLE session = 0;
        // Changing a token object's attributes takes a read-write session.
        if (p11->C_OpenSession(slots[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK)
            continue;
        p11->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
        CK_OBJECT_HANDLE object = 0;
        CK_ULONG found = 0;
        if (p11->C_FindObjectsInit(session, pattern, 2) == CKR_OK) {
            p11->C_FindObjects(session, &object, 1, &found);
            p11->C_FindObjectsFinal(session);
        }
        // At most one object is asked for per slot, so the final count of 1 means that exactly one
        // slot had its key changed.
        if (found == 1 && p11->C_SetAttributeValue(session, object, usage, 2) == CKR_OK)
            ++changed;
        // Closing the only session on a token also ends its login, so each slot logs in anew.
        p11->C_CloseSession(session);
    }
    p11->C_Finalize(nullptr);
    dlclose(module);
    EXPECT_EQ(changed, 1) << keyLabel;
}

} // namespace SoftHsm
