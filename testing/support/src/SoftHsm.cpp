#include "testsupport/SoftHsm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace SoftHsm {

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qel-softhsmXXXXXX";
        if (!mkdtemp(pattern))
            return std::string();
        std::string dir = pattern;
        Run("mkdir -p '" + dir + "/tokens'");
        std::ofstream(dir + "/softhsm2.conf") << "directories.tokendir = " << dir
                                              << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
        setenv("SOFTHSM2_CONF", (dir + "/softhsm2.conf").c_str(), 1);
        return dir;
    }();
    return folder;
}

std::string Run(const std::string& command)
{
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
    EXPECT_NE(out.find("has been initialized"), std::string::npos) << out;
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
            slots.push_back({colon == std::string::npos ? std::string() : line.substr(colon + 3), ""});
        } else if (!slots.empty() && line.find("token label") != std::string::npos) {
            slots.back().label = line.substr(line.find(": ") + 2);
        }
    }
    return slots;
}

} // namespace SoftHsm
