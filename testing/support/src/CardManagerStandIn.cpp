#include "testsupport/CardManagerStandIn.h"

#include "platform/Registry.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace TestSupport {
namespace {

const char kUpgradeCode[] = "{A235EACF-628C-4142-A237-50BB705F8307}";
const char kPackage[] = "openssl";
const char kUpgradeCodes[] = "SOFTWARE\\Qel\\UpgradeCodes";
const char kProducts[] = "SOFTWARE\\Qel\\Products\\openssl";

bool SetMachineString(const std::string& subKey, const std::string& name, const std::string& value)
{
    qelwin::HKEY key = nullptr;
    if (qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, qelwin::KEY_ALL_ACCESS,
                                nullptr, &key, nullptr) != qelwin::ERROR_SUCCESS)
        return false;
    const bool set = qelwin::RegSetValueExA(key, name.c_str(), 0, qelwin::REG_SZ,
                                            reinterpret_cast<const qelwin::BYTE*>(value.c_str()),
                                            static_cast<qelwin::DWORD>(value.size() + 1)) == qelwin::ERROR_SUCCESS;
    qelwin::RegCloseKey(key);
    return set;
}

} // namespace

CardManagerStandIn::CardManagerStandIn(std::string folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
    const std::string program = folder_ + "/TarnelMgr";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                              "mv \"$0.args.tmp\" \"$0.args\"\n";
    chmod(program.c_str(), 0700);
    std::filesystem::remove(program + ".args");
}

bool CardManagerStandIn::Register(const std::string& location)
{
    return SetMachineString(kUpgradeCodes, kUpgradeCode, kPackage) &&
           SetMachineString(kProducts, "InstallLocation", location);
}

void CardManagerStandIn::Unregister()
{
    qelwin::HKEY key = nullptr;
    if (qelwin::RegOpenKeyExA(qelwin::HKEY_LOCAL_MACHINE, kUpgradeCodes, 0, qelwin::KEY_ALL_ACCESS, &key) ==
        qelwin::ERROR_SUCCESS) {
        qelwin::RegDeleteValueA(key, kUpgradeCode);
        qelwin::RegCloseKey(key);
    }
}

std::string CardManagerStandIn::ArgumentsSeen() const
{
    const std::string path = folder_ + "/TarnelMgr.args";
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        if (in)
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<none>";
}

} // namespace TestSupport
