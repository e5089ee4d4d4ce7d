// A second process for the registry tests:
//   registry_probe dump ROOT KEY            values of KEY as "name<TAB>type<TAB>hex" lines (wide calls)
//   registry_probe fill ROOT KEY PREFIX N   N REG_DWORD values PREFIX0 ... PREFIX<N-1>
//   registry_probe killed-write ROOT KEY STEP BYTES
//                                           writes a REG_BINARY of BYTES bytes and dies by
//                                           SIGKILL at step STEP of the write
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "../src/RegistryFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qelwin;

namespace {

int g_killStep = 0;

void KillAtStep(int step)
{
    if (step == g_killStep)
        raise(SIGKILL);
}

HKEY RootOf(const std::string& name)
{
    if (name == "HKCR")
        return HKEY_CLASSES_ROOT;
    if (name == "HKCU")
        return HKEY_CURRENT_USER;
    if (name == "HKU")
        return HKEY_USERS;
    return HKEY_LOCAL_MACHINE;
}

int Dump(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key); rc != ERROR_SUCCESS)
        return static_cast<int>(rc == 2 ? 2 : 3);
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD chars = 16384, type = 0, size = 0;
        LONG rc = RegEnumValueW(key, index, name, &chars, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        std::vector<BYTE> data(size);
        if (rc != ERROR_SUCCESS || RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            return 4;
        std::printf("%s\t%u\t", WideToUtf8Lossy(std::wstring(name, chars)).c_str(), type);
        for (BYTE b : data)
            std::printf("%02x", b);
        std::printf("\n");
    }
    RegCloseKey(key);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3)
        return 64;
    HKEY root = RootOf(args[1]);
    if (args[0] == "dump")
        return Dump(root, args[2]);
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, args[2].c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return 5;
    int result = 64;
    if (args[0] == "fill" && args.size() == 5) {
        int count = std::atoi(args[4].c_str());
        result = 0;
        for (int i = 0; i < count && result == 0; ++i) {
            DWORD value = static_cast<DWORD>(i);
            std::string name = args[3] + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) != 0)
                result = 6;
        }
    } else if (args[0] == "killed-write" && args.size() == 5) {
        g_killStep = std::atoi(args[3].c_str());
        SetRegistryCommitStepHook(&KillAtStep);
        std::vector<BYTE> data(static_cast<size_t>(std::atol(args[4].c_str())));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(i * 7);
        result = RegSetValueExA(key, "Big", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) == 0 ? 0 : 7;
    }
    RegCloseKey(key);
    return result;
}
