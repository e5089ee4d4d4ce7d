/*
 * Checks the registry calls from three sides: the codes they return in this process, what a second
 * process reads back, and the content, owner and mode of the JSON files on disk. A registry test
 * first builds a Sandbox, below which the machine's roots appear in pd/qel-registry and the user's
 * root in cfg/qel-registry. The test then makes its own keys, and RunProgram runs the probe,
 * python3 or cmp, keeping their output in a sandbox file and returning it with the exit code or
 * signal. Handles are closed by the test that opened them. Tests that act for another user need
 * root and skip themselves without it, or when the probe exits with 77.
 */
#include "platform/PlatformLog.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "platform/UserSid.h"
#include "platform/WinErrorStorage.h"
#include "StorageTestSupport.h"
#include "testsupport/FifoTrap.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>

using namespace qelwin;
using storagetest::RunProgram;
using storagetest::Sandbox;

namespace {

// The macro is a string literal joined to the path at compile time, so the probe has to be built
// into that folder before these tests run.
const std::string kProbe = QEL_BINARY_DIR "/platform/tests/registry_probe";

// Gives the bytes a wide string value has in the file: two per UTF-16 unit, low byte first, plus
// two zero bytes for the terminator. L"default" becomes 7 * 2 + 2 = 16 bytes. The length of the
// two-zero string is given explicitly because a plain literal would end at its first zero.
std::string Utf16Le(const std::wstring& text)
{
    return WideToUtf16LeBytes(text) + std::string(2, '\0');
}

// Prints a key's values from the root file as the probe's "dump" does.
const char* const kPythonDump = R"(
import json, sys
node = json.load(open(sys.argv[1], encoding='utf-8'))
for part in sys.argv[2].split('\\'):
    node = [v for n, v in node['keys'].items() if n.upper() == part.upper()][0]
for name, value in sorted(node['values'].items(), key=lambda item: item[0].upper()):
    print('%s\t%d\t%s' % (name, value['type'], bytes.fromhex(value['data']).hex()))
)";

// Names one key twice: as the calls and the probe address it (root and keyBelowRoot) and as it
// lies on disk (fileBelowSandbox and keyInFile). The two differ where a path is redirected:
// SOFTWARE\Probe of the machine lies under SOFTWARE\WOW6432Node\Probe in the file.
struct RootCase {
    const char* probeName;
    HKEY root;
    std::string keyBelowRoot;
    std::string fileBelowSandbox;
    std::string keyInFile;
};

// The sandbox is a member, so each test gets a new one, constructed before SetUp runs and
// destroyed after the test body.
class RegistryTest : public ::testing::Test {
protected:
    // The Python dump prints a value name with non-ASCII letters. Child processes inherit this
    // setting, so the output is UTF-8 whatever the locale of the machine and can be compared byte
    // for byte.
    void SetUp() override { setenv("PYTHONIOENCODING", "utf-8", 1); }
    Sandbox sandbox;

    // Opens the key or creates it, and hands the handle to the caller, who closes it. A failure is
    // recorded without stopping the test, and the result is then whatever the call left in key,
    // which starts as null.
    HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, disposition), ERROR_SUCCESS)
            << path;
        return key;
    }
};

} // namespace

// Writes the same five values below each root, then compares two independent readings with one
// expected text. The HKCU and HKU rows reach the same key in the same file, so the last pass
// overwrites five values with equal data and must leave five, not ten.
TEST_F(RegistryTest, EveryRootKeepsEveryTypeByteForByteForOtherProcessesAndPython)
{
    std::string userKey = CurrentUserSid() + "\\Software\\Probe";
    std::vector<RootCase> roots = {
        {"HKCR", HKEY_CLASSES_ROOT, "Probe", "pd/qel-registry/HKEY_CLASSES_ROOT.json", "Probe"},
        {"HKLM", HKEY_LOCAL_MACHINE, "SOFTWARE\\Probe", "pd/qel-registry/HKEY_LOCAL_MACHINE.json",
         "SOFTWARE\\WOW6432Node\\Probe"},
        {"HKCU", HKEY_CURRENT_USER, "Software\\Probe", "cfg/qel-registry/HKEY_CURRENT_USER.json",
         "Software\\Probe"},
        {"HKU", HKEY_USERS, userKey, "cfg/qel-registry/HKEY_CURRENT_USER.json", "Software\\Probe"},
    };
    // Multiplying by 31, an odd number, makes each run of 256 bytes contain every byte value once,
    // zero included. Data cut at a zero byte or treated as text would therefore come back
    // different. The sequence starts 7, 38, 69.
    std::string binary(8192, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 31 + 7);
    // Data is kept as raw bytes in a std::string, which may hold zeros. The rows include a
    // non-ASCII name, the empty name of a key's default value, and a DWORD spelled low byte first:
    // 78 56 34 12 is 0x12345678.
    struct ValueCase {
        std::wstring name;
        DWORD type;
        std::string data;
    } values[] = {
        {L"\u00dA\u010Det", REG_SZ, Utf16Le(L"\u00dA\u010Det")},
        {L"", REG_SZ, Utf16Le(L"default")},
        {L"Path", REG_EXPAND_SZ, Utf16Le(L"%ProgramData%\\Qel")},
        {L"Blob", REG_BINARY, binary},
        {L"Count", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
    };
    for (const RootCase& root : roots) {
        SCOPED_TRACE(root.probeName);
        HKEY key = Create(root.root, root.keyBelowRoot.c_str());
        std::ostringstream expected;
        // Holds pointers into the values array, which neither moves nor changes, so the rows can
        // be reordered for each root without copying the 8 KiB blob.
        std::vector<const ValueCase*> sorted;
        for (const ValueCase& value : values) {
            ASSERT_EQ(RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                     reinterpret_cast<const BYTE*>(value.data.data()),
                                     static_cast<DWORD>(value.data.size())),
                      ERROR_SUCCESS);
            sorted.push_back(&value);
        }
        RegCloseKey(key);
        // The values are written in array order but expected in enumeration order: the empty name,
        // Blob, Count, Path, and last the name starting with U+00DA, whose first UTF-8 byte 0xC3
        // lies above all ASCII letters.
        std::sort(sorted.begin(), sorted.end(), [](const ValueCase* a, const ValueCase* b) {
            return WideToUtf8Lossy(a->name) < WideToUtf8Lossy(b->name); // upper-case initials: same order
        });
        for (const ValueCase* value : sorted) {
            expected << WideToUtf8Lossy(value->name) << '\t' << value->type << '\t';
            // The loop variable is unsigned because a signed char of 0x80 or more would give a
            // negative index after the shift. 0xC3 gives index 12 and index 3, printed as "c3".
            for (unsigned char b : value->data)
                expected << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
            expected << '\n';
        }
        // The probe starts with no memory of this process, so its answer can only come from what
        // the calls above had stored by the time they returned.
        auto fresh = RunProgram({kProbe, "dump", root.probeName, root.keyBelowRoot}, sandbox / "dump.txt");
        EXPECT_EQ(fresh.code, 0);
        EXPECT_EQ(fresh.out, expected.str());
        // Python reads the JSON without any registry code. This pins the file format itself:
        // nested "keys", "values" with a numeric type and hex data, and the place of the key in
        // the file. A format change that reader and writer agree on would still fail here.
        auto python = RunProgram({"python3", "-c", kPythonDump, sandbox / root.fileBelowSandbox, root.keyInFile},
                          sandbox / "python.txt");
        EXPECT_EQ(python.code, 0);
        EXPECT_EQ(python.out, expected.str());
    }
}

// Runs one key through its life, so the order matters: the text value set first is queried below,
// and the read handle opened midway stays open until the tree is deleted, to show what a handle to
// a deleted key answers.
TEST_F(RegistryTest, CallsAnswerAsWindowsDoes)
{
    DWORD disposition = 0;
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The size counts the terminator: three letters and one zero byte make 4.
    ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    // Names ignore case; the existing key is opened.
    key = Create(HKEY_LOCAL_MACHINE, "software\\x", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "TEXT", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExW(key, L"text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // The wide call reports the size of the converted text: four UTF-16 units, the terminator
    // among them, at two bytes each. The narrow call above reports 4 for the same value.
    EXPECT_EQ(size, 8u);
    BYTE small[3] = {};
    size = sizeof(small);
    // Three bytes cannot hold "abc" with its terminator. The call fails but still puts the needed
    // size into size, so a caller can allocate 4 bytes and ask again.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    char text[8] = {};
    size = sizeof(text);
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // A read handle does not write.
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, KEY_READ, &reader), ERROR_SUCCESS);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(reader, "N", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "Text"), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // The right to create is checked on the parent handle. Asking only for KEY_READ on the new key
    // does not help when the parent was opened for reading.
    EXPECT_EQ(RegCreateKeyExA(reader, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);

    // A key with subkeys is deleted only as a tree.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\X\\Sub\\Leaf"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\X\\Sub"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\X\\Sub\\Leaf"), ERROR_SUCCESS);
    // The same call again: the key is gone, so a repeated delete is reported and not taken for
    // success.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\X\\Sub\\Leaf"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\X\\Missing", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\X"), ERROR_SUCCESS);
    // The open handle now names a deleted key; a closed one is no handle.
    EXPECT_EQ(RegQueryValueExA(reader, "Text", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    // The doubled backslash leaves an empty name between two separators. That is a malformed path,
    // which is answered differently from a well-formed path to a key that does not exist.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\\\X", 0, KEY_READ, &child), ERROR_BAD_PATHNAME);
    // An empty subkey names the root itself, and a root cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, SixtyFourBitViewIsSeparateFromTheDefaultView)
{
    // The key is made in the 64-bit view only. A 32-bit or unqualified open of the same path is
    // redirected to another place in the file and must not find it, so a key belongs to the view
    // it was created in.
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    const char version[] = "4.2";
    ASSERT_EQ(RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY seen = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", 0, KEY_READ, &seen), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", 0, KEY_READ | KEY_WOW64_32KEY, &seen),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", 0, KEY_READ | KEY_WOW64_64KEY, &seen),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(seen, "Version", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    RegCloseKey(seen);
}

TEST_F(RegistryTest, EnumerationIsInCaseInsensitiveOrder)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
    // Creates the keys through an open handle, so the names are relative to Software\Order, and in
    // an order that differs from the sorted one expected below.
    for (const char* name : {"b", "A", "c", "\xC3\x9A\xC4\x8D" "et"})
        RegCloseKey(Create(key, name));
    DWORD one = 1;
    for (const char* name : {"zeta", "Alpha", "beta"})
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    std::vector<std::string> keys, values;
    char name[256];
    DWORD chars = sizeof(name);
    // The character count is both input and output: the call reads the room in name from it and
    // writes the length back. Without the reset after each round, the name "A" would leave too
    // little room for the longer ones. The loop stops at the first non-zero answer.
    for (DWORD i = 0; RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == 0;
         ++i, chars = sizeof(name))
        keys.push_back(name);
    for (DWORD i = 0; RegEnumValueA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == 0;
         ++i, chars = sizeof(name))
        values.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "b", "c", "\xC3\x9A\xC4\x8D" "et"}));
    EXPECT_EQ(values, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    DWORD subKeys = 0, longestKey = 0, valueCount = 0, longestWide = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestWide, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(longestKey, 6u); // UTF-8 bytes of "Účet"
    // The same longest key name counted in wide characters, four letters without the terminator.
    // The narrow call counts 2 + 2 + 1 + 1 = 6 bytes, so each family of calls must measure in its
    // own unit.
    EXPECT_EQ(longestWide, 4u);
    // Index 3 is the longest name, which needs 6 bytes and a terminator. With room for 2 the
    // answer must be an error, not a shortened name. Index 4 lies just past the four keys.
    chars = 2;
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    chars = sizeof(name);
    EXPECT_EQ(RegEnumKeyExA(key, 4, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

// All values of a root share one file, so setting one value rewrites the others too. Unless each
// process holds a lock from reading the file to replacing it, one would write back a state that
// lacks the other's newest value. Both are started before either is waited for, and the prefixes
// keep their names apart: 2 * 1000 = 2000 values.
TEST(RegistryRace, TwoProcessesWritingAtOnceLoseNothing)
{
    Sandbox sandbox("/dev/shm"); // two thousand flushed writes
    pid_t first = storagetest::Start({kProbe, "fill", "HKCU", "Software\\Race", "first", "1000"}, sandbox / "1");
    pid_t second = storagetest::Start({kProbe, "fill", "HKCU", "Software\\Race", "second", "1000"}, sandbox / "2");
    EXPECT_EQ(storagetest::Wait(first, sandbox / "1").code, 0);
    EXPECT_EQ(storagetest::Wait(second, sandbox / "2").code, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2000u);
    // The first and last value of each writer are read as well, since a right count alone does not
    // show that values can be found by name.
    for (const char* name : {"first0", "first999", "second0", "second999"}) {
        DWORD value = 0, size = 4;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0) << name;
    }
    RegCloseKey(key);
}

// The write's last step comes after the rename and before the folder is
// flushed: a writer killed there has replaced the file, one killed at any
// earlier step has left the old one.
TEST_F(RegistryTest, AWriterKilledBeforeTheRenameLeavesTheOldFileAndAfterItTheNew)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kill");
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "Before", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    namespace fs = std::filesystem;
    const std::string file = sandbox / "pd/qel-registry/HKEY_LOCAL_MACHINE.json";
    const std::string before = sandbox / "before.json", after = sandbox / "after.json";
    // The copy is both the starting point restored before each kill and the picture of the old
    // file.
    fs::copy_file(file, before);
    const std::vector<std::string> write = {kProbe, "killed-write", "HKLM", "SOFTWARE\\Kill"};
    // Runs the probe so that it kills itself at the given step. With step 0 it survives, and its
    // output ends with the number of steps taken. The probe installs its hook after opening the
    // key, so the count covers the value write alone.
    auto writeStoppedAt = [&](int step) {
        std::vector<std::string> args = write;
        args.push_back(std::to_string(step));
        args.push_back("40000"); // about 20 blocks of 4 KiB in the file
        return RunProgram(args, sandbox / "probe.txt");
    };
    auto whole = writeStoppedAt(0);
    ASSERT_EQ(whole.code, 0);
    int steps = 0;
    ASSERT_EQ(std::sscanf(whole.out.c_str(), "steps %d", &steps), 1) << whole.out;
    ASSERT_GT(steps, 20) << "folders, lock, every block, flush, rename, after the rename";
    // The uninterrupted run gives the picture of the new file. It can be compared byte for byte
    // later because the probe writes the same name and the same data each time.
    fs::copy_file(file, after);
    // cmp exits with 1 for files that differ and with a higher number when it fails. If the two
    // pictures were equal, the loop below could not tell an old file from a new one.
    ASSERT_EQ(RunProgram({"cmp", "-s", before, after}, sandbox / "cmp.txt").code, 1);
    // Tries each possible death once. If the whole write took 25 steps, kills at 1 to 24 must
    // leave the old file and the kill at 25 the new one. No step may leave a mixture of both.
    for (int step = 1; step <= steps; ++step) {
        fs::copy_file(before, file, fs::copy_options::overwrite_existing);
        auto killed = writeStoppedAt(step);
        // Death by signal proves that the step was reached. A probe that finished its write would
        // report an exit code instead, and the comparison below would test nothing.
        EXPECT_EQ(killed.signal, SIGKILL) << step;
        const std::string& expected = step < steps ? before : after;
        EXPECT_EQ(RunProgram({"cmp", "-s", file, expected}, sandbox / "cmp.txt").code, 0)
            << "killed at step " << step << " of " << steps << ": expected the "
            << (step < steps ? "old" : "new") << " file";
    }
    // The next writer clears what a killed one left behind.
    ASSERT_EQ(writeStoppedAt(0).code, 0);
    // New content is written under a name with this mark before it is renamed into place. The loop
    // left such files behind in its killed runs, and one complete write must have removed them.
    for (const auto& entry : fs::directory_iterator(sandbox / "pd/qel-registry"))
        EXPECT_EQ(entry.path().filename().string().find(".qel-new-"), std::string::npos) << entry.path();
}

TEST_F(RegistryTest, ADamagedRootFileAnswersBadDbAndStaysAsItIs)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Good"));
    const std::string file = sandbox / "pd/qel-registry/HKEY_LOCAL_MACHINE.json";
    std::string good = storagetest::ReadText(file);
    // The smallest valid node, used to build files that are right except for the one rule under
    // test.
    const std::string node = R"({"values": {}, "keys": {}})";
    // The first two texts are not JSON at all. The others parse but break a rule of the format: a
    // type given as text, three hex digits that do not make whole bytes, a member too many or
    // missing, and names that are equal once case is ignored, such as "Soft" and "SOFT".
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not JSON", "HKLM\n"},
        {"mistyped value", R"({"values": {"a": {"type": "1", "data": ""}}, "keys": {}})"},
        {"odd data", R"({"values": {"a": {"type": 1, "data": "abc"}}, "keys": {}})"},
        {"unknown member", R"({"values": {}, "keys": {}, "extra": 1})"},
        {"keys missing", R"({"values": {}})"},
        {"case-duplicate keys", R"({"values": {}, "keys": {"Soft": )" + node + R"(, "SOFT": )" + node + "}}"},
        {"duplicate values", R"({"values": {"v": {"type": 4, "data": "01000000"}, "V": {"type": 4, "data": "02000000"}}, "keys": {}})"},
        {"backslash in key name", R"({"values": {}, "keys": {"a\\b": )" + node + "}}"},
    };
    std::vector<std::string> logged;
    SetPlatformLogSink([&logged](const std::string& line) { logged.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storagetest::WriteText(file, c.text);
        logged.clear();
        HKEY key = nullptr;
        DWORD one = 1, size = 4;
        // The file is judged as a whole: damage answers ERROR_BADDB whichever key is asked for,
        // and not that the key is missing, which a caller could take for a fresh installation.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Good", 0, KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_BADDB);
        // A root handle serves directly as the key here, so reading and writing values is covered
        // without an open, which would fail first.
        EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
                  ERROR_BADDB);
        EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "v", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
        // A refused write must leave the text exactly as it was. Starting over with an empty root
        // would destroy whatever could still be recovered by hand.
        EXPECT_EQ(storagetest::ReadText(file), c.text);
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged[0].find(file), std::string::npos) << logged[0];
    }
    SetPlatformLogSink(nullptr);
    // The other roots are not affected.
    HKEY user = Create(HKEY_CURRENT_USER, "Software\\Fine");
    RegCloseKey(user);
}

// A FIFO under the root file's name answers as a damaged file does, at once,
// and stays as it is.
TEST_F(RegistryTest, AFifoUnderTheRootFileNameAnswersBadDbWithoutBlocking)
{
    const std::string folder = sandbox / "pd/qel-registry";
    // No registry write has come before, so the folder has to be made here for the FIFO to have a
    // place.
    std::filesystem::create_directories(folder);
    TestSupport::FifoTrap fifo(folder + "/HKEY_LOCAL_MACHINE.json");
    ASSERT_TRUE(fifo.Made());
    // The sink and the closure below each share ownership of their vector, so it stays valid for
    // as long as either holds it, even if a call were still running when the test goes on.
    auto logged = std::make_shared<std::vector<std::string>>();
    SetPlatformLogSink([logged](const std::string& line) { logged->push_back(line); });
    auto results = std::make_shared<std::vector<LONG>>();
    // Opening a FIFO for reading normally waits until a writer appears, and none does. A plain
    // open in the registry code would hang, so the calls run under the trap, which reports whether
    // they came back.
    EXPECT_TRUE(fifo.Finishes([results] {
        HKEY key = nullptr;
        DWORD one = 1;
        results->push_back(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
        results->push_back(RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    }));
    SetPlatformLogSink(nullptr);
    EXPECT_EQ(*results, (std::vector<LONG>{ERROR_BADDB, ERROR_BADDB}));
    ASSERT_FALSE(logged->empty());
    EXPECT_NE((*logged)[0].find("HKEY_LOCAL_MACHINE.json is not a regular file"), std::string::npos) << (*logged)[0];
    // lstat looks at the name itself. A write that had renamed a new file over the FIFO would show
    // a regular file here.
    struct stat info;
    ASSERT_EQ(lstat((folder + "/HKEY_LOCAL_MACHINE.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(RegistryTest, HkeyUsersReachesTheUsersOwnKeys)
{
    HKEY users = nullptr;
    // The empty subkey opens HKEY_USERS itself, whose children are named by SID.
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "", 0, KEY_READ, &users), ERROR_SUCCESS);
    char name[64];
    DWORD chars = sizeof(name);
    ASSERT_EQ(RegEnumKeyExA(users, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, CurrentUserSid());
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(users, (CurrentUserSid() + "\\New").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED); // a read handle creates nothing
    RegCloseKey(users);
    // Writes by way of HKEY_USERS and then reads by way of the current user, with other letter
    // case in the key and value names. Both ways must lead to the same stored key.
    HKEY viaUsers = Create(HKEY_USERS, (CurrentUserSid() + "\\Software\\Qel").c_str());
    DWORD seven = 7;
    ASSERT_EQ(RegSetValueExA(viaUsers, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);
    RegCloseKey(viaUsers);
    HKEY current = nullptr;
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &current), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    HKEY qel = nullptr;
    ASSERT_EQ(RegOpenKeyExA(current, "software\\qel", 0, KEY_READ, &qel), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(qel, "N", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(qel);
    RegCloseKey(current);
    HKEY none = nullptr;
    // A SID that belongs to no hive here is simply not found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "S-1-5-21-1-2-3-1001\\Software", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    // The key named by the SID is the top of the user's hive, so it is protected from deletion as
    // the roots are.
    EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, CurrentUserSid().c_str()), ERROR_ACCESS_DENIED);
}

TEST(RegistryForAnotherUser, AnElevatedWriterLeavesTheUsersKeysTheUsers)
{
    // A user with a home of their own, which the probe hides behind an empty
    // memory folder in a mount namespace of its own.
    const passwd* user = nullptr;
    setpwent();
    // Root is passed over because files it makes for itself would prove nothing about ownership.
    // The home must exist as a folder, since the probe mounts over it.
    while (const passwd* entry = getpwent()) {
        if (entry->pw_uid != 0 && std::string(entry->pw_dir).rfind("/home/", 0) == 0 &&
            std::filesystem::is_directory(entry->pw_dir)) {
            user = entry;
            break;
        }
    }
    if (geteuid() != 0 || !user) {
        endpwent();
        GTEST_SKIP() << "needs root and a user with a home folder";
    }
    // The entry lies in storage owned by the passwd functions, which later calls may reuse. The
    // two numbers are copied before endpwent and the pointer is not used after it.
    uid_t uid = user->pw_uid;
    gid_t gid = user->pw_gid;
    endpwent();
    Sandbox sandbox;
    auto made = RunProgram({kProbe, "write-for-user", std::to_string(uid)}, sandbox / "made.txt");
    if (made.code == 77)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(made.code, 0);
    std::string owner = std::to_string(uid) + " " + std::to_string(gid) + " ";
    // One line for each thing made, in the probe's order: .config, the registry folder, the root
    // file and its lock file. For uid and gid 1000 the first line is "1000 1000 700". An owner of
    // 0 would lock users out of their own keys.
    EXPECT_EQ(made.out, owner + "700\n" + owner + "700\n" + owner + "600\n" + owner + "600\n");
}

// Root writing a user's hive follows none of the links that user placed on
// the way below its home: root's file and folder stay as they were, and
// where the user's files are regular the key is written, the user's.
TEST(RegistryForAnotherUser, NoLinkOfTheUsersLeadsRootToItsOwnFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write for another user";
    Sandbox sandbox;
    // The probe places the links as uid 65534, which has to be able to pass through the sandbox
    // folder to reach its home.
    std::filesystem::permissions(sandbox / "", std::filesystem::perms(0755));
    const std::string secret = sandbox / "secret";
    std::filesystem::create_directory(secret);
    std::filesystem::permissions(secret, std::filesystem::perms(0700));
    storagetest::WriteText(secret + "/victim", "root's own\n");
    std::filesystem::permissions(secret + "/victim", std::filesystem::perms(0600));
    auto run = RunProgram({kProbe, "links-for-nobody", sandbox / "home", secret}, sandbox / "links.txt");
    if (run.code == 77)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(run.code, 0);
    // Each case prints its name, the result, the victim's owner, group and mode, and the entries
    // of the secret folder. "victim" as the only entry shows that no lock or temporary file was
    // made behind a link. The last case has no link and must succeed, so that refusing everything
    // would not pass; the four lines after it show whose files were made.
    EXPECT_EQ(run.out, "lock refused 0 0 600 victim\n"
                       "hive refused 0 0 600 victim\n"
                       "registry-folder refused 0 0 600 victim\n"
                       "config refused 0 0 600 victim\n"
                       "regular written 0 0 600 victim\n"
                       "/.config 65534 65534 700\n"
                       "/.config/qel-registry 65534 65534 700\n"
                       "/.config/qel-registry/HKEY_CURRENT_USER.json 65534 65534 600\n"
                       "/.config/qel-registry/HKEY_CURRENT_USER.json.lock 65534 65534 600\n");
    // Owner and mode would stay the same if the file were opened and truncated through the link,
    // so the content is compared too.
    EXPECT_EQ(storagetest::ReadText(secret + "/victim"), "root's own\n");
}

// Root run with a user's HOME keeps its own keys below that home, but
// follows none of the links the user placed on the way: root's folder stays
// as it was.
TEST(RegistryForAnotherUser, RootRunWithAUsersHomeFollowsNoneOfItsLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root and another user's home";
    namespace fs = std::filesystem;
    constexpr uid_t kNobody = 65534;
    Sandbox sandbox;
    fs::permissions(sandbox / "", fs::perms(0755));
    const std::string secret = sandbox / "secret";
    fs::create_directory(secret);
    fs::permissions(secret, fs::perms(0700));
    // Both the exit code of the probe and the existence of the root file are held against written,
    // so a run that fails halfway or reports a false success is noticed.
    struct Case {
        const char* name;
        std::vector<std::string> folders, links; // below the home, the links to `secret`
        bool written;
    } cases[] = {
        {"the configuration folder a link", {}, {".config"}, false},
        {"the registry folder a link", {".config"}, {".config/qel-registry"}, false},
        {"folders of the user's own", {".config", ".config/qel-registry"}, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a home of its own, home1 to home3, so that no folder or link of one case
        // affects the next.
        const std::string home = sandbox / ("home" + std::to_string(++n));
        ASSERT_TRUE(storagetest::MakeUsersHome(home, c.folders, c.links, secret, kNobody)) << c.name;
        // XDG_CONFIG_HOME would take precedence over HOME/.config, where the links lie, so it is
        // removed for the child. The fill command with a count of 1 then writes the single value
        // v0.
        const auto run = RunProgram(
            {"env", "-u", "XDG_CONFIG_HOME", "HOME=" + home, kProbe, "fill", "HKCU", "Software\\Qel", "v", "1"},
            sandbox / "fill.txt");
        EXPECT_EQ(run.code == 0, c.written) << c.name << ": exit " << run.code;
        EXPECT_EQ(fs::exists(home + "/.config/qel-registry/HKEY_CURRENT_USER.json"), c.written) << c.name;
        // The secret folder starts empty, so even a lock or temporary file left there by a refused
        // write would show.
        EXPECT_TRUE(fs::is_empty(secret)) << c.name;
    }
}

TEST(RegistryForAnotherUser, MachineKeysOpenForWritingOnlyWhereTheFileMayChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Sandbox sandbox;
    // The probe gives up root before it opens the key, and uid 65534 must still be able to reach
    // the machine's file below this folder.
    std::filesystem::permissions(sandbox / "", std::filesystem::perms(0755));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // "nobody": reads the machine's keys, changes none of them.
    auto nobody = RunProgram({kProbe, "as-user", "65534", "HKLM", "SOFTWARE\\Qel"}, sandbox / "nobody.txt");
    ASSERT_EQ(nobody.code, 0);
    // One code for each open: reading gives 0, reading with the right to set values gives 5, which
    // is ERROR_ACCESS_DENIED. The refusal comes at the open, not at the first write, so a program
    // can find out beforehand whether it may change the key.
    EXPECT_EQ(nobody.out, "0\n5\n");
}

// Covers the open call that accepts the machine's file only while root owns it and neither group
// nor others may write it. The same file is then read by the ordinary call, which sets no such
// condition.
TEST(RegistryForAnotherUser, SecuritySettingsComeOnlyFromAMachineFileRootAloneWrites)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own the machine's file";
    Sandbox sandbox;
    std::vector<std::string> logged;
    SetPlatformLogSink([&logged](const std::string& line) { logged.push_back(line); });
    HKEY key = nullptr;
    // A missing file is answered as a missing key, not as a refusal, so a caller can tell "nothing
    // configured" from "configured by someone else".
    EXPECT_EQ(RegOpenRootWrittenMachineKeyA("SOFTWARE\\Qel", KEY_READ, &key), ERROR_FILE_NOT_FOUND); // no file
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Allowed", 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string file = sandbox / "pd/qel-registry/HKEY_LOCAL_MACHINE.json";
    // The refused rows each break one condition: 0664 has the group's write bit, 0646 the write
    // bit of others, and the row with owner 65534 has a harmless mode but the wrong owner. Being
    // readable by others, as in 0644, is no obstacle.
    const struct {
        uid_t owner;
        mode_t mode;
        bool read;
    } cases[] = {
        {0, 0644, true}, {0, 0600, true}, {0, 0664, false}, {0, 0646, false}, {65534, 0644, false}, {0, 0444, true},
    };
    for (const auto& c : cases) {
        // A group of -1 tells chown to leave the group alone, so a row varies only the owner and
        // the mode.
        ASSERT_EQ(chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        logged.clear();
        // The mode appears in decimal in failure messages: 0644 is shown as 420.
        const std::string what = std::to_string(c.owner) + "/" + std::to_string(c.mode);
        HKEY trusted = nullptr;
        const LONG rc = RegOpenRootWrittenMachineKeyA("SOFTWARE\\Qel", KEY_READ, &trusted);
        DWORD size = 0;
        if (c.read) {
            ASSERT_EQ(rc, ERROR_SUCCESS) << what;
            HKEY sub = nullptr;
            // The subkey is opened through the checked handle and not from the root, because what
            // follows tests that the condition passes down to it.
            ASSERT_EQ(RegOpenKeyExA(trusted, "Sub", 0, KEY_READ, &sub), ERROR_SUCCESS) << what;
            EXPECT_EQ(RegQueryValueExA(sub, "Allowed", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << what;
            EXPECT_EQ(size, 4u);
            // The handle only reads, and so do the keys below it.
            HKEY writer = nullptr;
            EXPECT_EQ(RegOpenKeyExA(trusted, "Sub", 0, KEY_ALL_ACCESS, &writer), ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegCreateKeyExA(trusted, "New", 0, nullptr, 0, KEY_READ, nullptr, &writer, nullptr),
                      ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegDeleteKeyA(trusted, "Sub"), ERROR_ACCESS_DENIED);
            // A file given to another user later is no longer read through it.
            ASSERT_EQ(chown(file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
            // The condition is tested again when the handle is used, not just at the open.
            // Otherwise a long-running process would go on taking settings from a file that has
            // since come under another user's control.
            EXPECT_EQ(RegQueryValueExA(sub, "Allowed", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
            RegCloseKey(sub);
            RegCloseKey(trusted);
            // Four calls were refused since the log was cleared, yet one line is expected: the one
            // that names the file. Asking a read-only handle for more than reading is not logged.
            EXPECT_TRUE(logged.size() == 1 && logged[0].find(file) != std::string::npos) << what;
            ASSERT_EQ(chown(file.c_str(), 0, static_cast<gid_t>(-1)), 0);
        } else {
            EXPECT_EQ(rc, ERROR_ACCESS_DENIED) << what;
            EXPECT_TRUE(logged.size() == 1 && logged[0].find(file) != std::string::npos) << what;
        }
        // Every other reader sees the file as it is.
        HKEY plain = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Sub", 0, KEY_READ, &plain), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(plain, "Allowed", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << what;
        RegCloseKey(plain);
    }
    SetPlatformLogSink(nullptr);
}

TEST(UserSid, TextFormAndBack)
{
    EXPECT_EQ(SidOfUser(1000), "S-1-22-1-1000");
    EXPECT_EQ(UserOfSid("S-1-22-1-0"), 0u);
    // 4294967295 is 2^32 - 1, the largest number a 32-bit user id can hold. One more would wrap
    // around to 0, which is root, so the next check expects it to be refused.
    EXPECT_EQ(UserOfSid("S-1-22-1-4294967295"), 4294967295u);
    // The others are refused for having no digits, a leading zero, a different authority or a
    // trailing letter. Refusing "01" leaves each user exactly one spelling, so two different texts
    // cannot name the same user.
    for (const char* bad : {"S-1-22-1-", "S-1-22-1-4294967296", "S-1-22-1-01", "S-1-5-21-1-2-3-1001", "S-1-22-1-1x"})
        EXPECT_FALSE(UserOfSid(bad)) << bad;
}
