// A second process for the registry tests:
//   registry_probe dump ROOT KEY            values of KEY as "name<TAB>type<TAB>hex" lines (wide calls)
//   registry_probe fill ROOT KEY PREFIX N   N REG_DWORD values PREFIX0 ... PREFIX<N-1>
//   registry_probe killed-write ROOT KEY STEP BYTES
//                                           writes a REG_BINARY of BYTES bytes and dies by
//                                           SIGKILL at step STEP of the write; when it
//                                           lives (STEP 0), prints "steps N", the steps it took
//   registry_probe write-for-user UID       as root, in a mount namespace of its own with an
//                                           empty memory folder over the user's home, writes a
//                                           key below HKEY_USERS\<the user's SID> and prints
//                                           "uid gid mode" of what it made; 77 when it cannot
//   registry_probe as-user UID ROOT KEY     as root, becomes that user and prints the results of
//                                           opening KEY for reading and for writing
//   registry_probe links-for-nobody HOME SECRET
//                                           as root, in a mount namespace of its own whose passwd
//                                           file gives uid 65534 the home HOME: for each link that
//                                           user may place on the way to its hive (to SECRET, a
//                                           folder of root's, or to SECRET/victim), writes a key
//                                           below HKEY_USERS\<its SID> and prints "<case> <result>
//                                           <uid gid mode of the victim> <SECRET's entries>"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "platform/UserSid.h"
#include "../src/RegistryFile.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qelwin;

namespace {

int g_killStep = 0;
int g_steps = 0;

void KillAtStep(int step)
{
    g_steps = step;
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

int WriteForUser(uint32_t uid)
{
    passwd* user = getpwuid(uid);
    if (!user || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", user->pw_dir, "tmpfs", 0, "mode=0755") != 0)
        return 77;
    std::string home = user->pw_dir;
    HKEY key = nullptr;
    DWORD one = 1;
    if (RegCreateKeyExA(HKEY_USERS, (SidOfUser(uid) + "\\Software\\Qel").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != 0 ||
        RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4) != 0)
        return 5;
    RegCloseKey(key);
    for (const char* made : {"/.config", "/.config/qel-registry", "/.config/qel-registry/HKEY_CURRENT_USER.json",
                             "/.config/qel-registry/HKEY_CURRENT_USER.json.lock"}) {
        struct stat info;
        if (stat((home + made).c_str(), &info) != 0)
            return 6;
        std::printf("%u %u %o\n", info.st_uid, info.st_gid, info.st_mode & 0777);
    }
    return 0;
}

int OpenAsUser(uint32_t uid, HKEY root, const std::string& path)
{
    if (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0)
        return 77;
    for (REGSAM access : {KEY_READ, KEY_READ | KEY_SET_VALUE}) {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExA(root, path.c_str(), 0, access, &key);
        std::printf("%d\n", static_cast<int>(rc));
        if (rc == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    return 0;
}

} // namespace

std::string OwnerAndMode(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "missing";
    char text[64];
    std::snprintf(text, sizeof text, "%u %u %o", info.st_uid, info.st_gid, info.st_mode & 07777);
    return text;
}

std::string Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

int LinksForNobody(const std::string& home, const std::string& secret)
{
    std::ifstream system("/etc/passwd");
    std::string users;
    for (std::string line; std::getline(system, line);)
        if (line.compare(0, 7, "nobody:") != 0)
            users += line + "\n";
    const std::string passwd = secret + ".passwd";
    std::ofstream(passwd) << users << "nobody:x:65534:65534:nobody:" << home << ":/usr/sbin/nologin\n";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
        return 77;
    const std::string victim = secret + "/victim";
    const struct {
        const char* name;
        const char* folders;
        const char* link;
        std::string target;
    } cases[] = {
        {"lock", ".config/qel-registry", ".config/qel-registry/HKEY_CURRENT_USER.json.lock", victim},
        {"hive", ".config/qel-registry", ".config/qel-registry/HKEY_CURRENT_USER.json", victim},
        {"registry-folder", ".config", ".config/qel-registry", secret},
        {"config", "", ".config", secret},
        {"regular", "", "", ""},
    };
    for (const auto& c : cases) {
        if (std::system(("rm -rf '" + home + "' && mkdir -m 0700 '" + home + "' && chown 65534:65534 '" + home + "'")
                            .c_str()) != 0)
            return 8;
        const pid_t planter = fork();
        if (planter == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0 ||
                std::system(("mkdir -p '" + home + "/" + c.folders + "'").c_str()) != 0 ||
                (*c.link && symlink(c.target.c_str(), (home + "/" + c.link).c_str()) != 0))
                _exit(1);
            _exit(0);
        }
        int status = 0;
        if (waitpid(planter, &status, 0) != planter || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 9;
        HKEY key = nullptr;
        DWORD one = 1;
        LONG rc = RegCreateKeyExA(HKEY_USERS, (SidOfUser(65534) + "\\Software\\Qel").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
            RegCloseKey(key);
        }
        std::printf("%s %s %s %s\n", c.name, rc == ERROR_SUCCESS ? "written" : "refused", OwnerAndMode(victim).c_str(),
                    Entries(secret).c_str());
        if (!*c.link)
            for (const char* made : {"/.config", "/.config/qel-registry", "/.config/qel-registry/HKEY_CURRENT_USER.json",
                                     "/.config/qel-registry/HKEY_CURRENT_USER.json.lock"})
                std::printf("%s %s\n", made, OwnerAndMode(home + made).c_str());
    }
    return 0;
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2)
        return 64;
    if (args[0] == "write-for-user")
        return WriteForUser(static_cast<uint32_t>(std::atol(args[1].c_str())));
    if (args[0] == "links-for-nobody" && args.size() == 3)
        return LinksForNobody(args[1], args[2]);
    HKEY root = RootOf(args[1]);
    if (args.size() < 3)
        return 64;
    if (args[0] == "dump")
        return Dump(root, args[2]);
    if (args[0] == "as-user" && args.size() == 4)
        return OpenAsUser(static_cast<uint32_t>(std::atol(args[1].c_str())), RootOf(args[2]), args[3]);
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
        std::printf("steps %d\n", g_steps);
    }
    RegCloseKey(key);
    return result;
}
