#include "ServiceRecord.h"
#include "FileReplace.h"

#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"
#include "platform/WriteAll.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qelwin {
namespace {

using Json = nlohmann::json;

constexpr size_t kMaxRecord = 1 << 20;
constexpr uint32_t kMaxWords = 256;
constexpr uint32_t kMaxWordBytes = 65536;

bool ReadExactly(int fd, void* buffer, size_t length)
{
    auto* at = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = ::read(fd, at, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

void PutLength(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool GetLength(int fd, uint32_t& value)
{
    unsigned char bytes[4];
    if (!ReadExactly(fd, bytes, sizeof bytes))
        return false;
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

} // namespace

std::string ServiceRecordFolder()
{
    return ProgramDataFolder() + "/qel-services";
}

std::string ServiceRecordPath(const std::string& name)
{
    return ServiceRecordFolder() + "/" + name + ".json";
}

std::string ServiceSocketPath()
{
    return ServiceRecordFolder() + "/scm.sock";
}

bool IsServiceName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < 200;
}

uint32_t LoadServiceRecord(const std::string& name, ServiceRecord& record)
{
    if (!IsServiceName(name))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    struct stat folder {};
    if (::lstat(ServiceRecordFolder().c_str(), &folder) != 0)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    std::string text;
    struct stat info {};
    const int fd = OpenRegularFile(ServiceRecordPath(name), &info);
    if (fd < 0)
        return errno == ENOENT ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<uint32_t>(ERROR_ACCESS_DENIED);
    ::close(fd);
    // Only what root wrote alone is a service: the helper runs it as root.
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != 0 || (folder.st_mode & 022) != 0 || info.st_uid != 0 ||
        (info.st_mode & 022) != 0 || ReadWholeFile(ServiceRecordPath(name), kMaxRecord, text) != 0)
        return ERROR_ACCESS_DENIED;
    try {
        const Json json = Json::parse(text);
        record.name = name;
        record.commandLine = json.at("commandLine").get<std::string>();
        record.account = json.at("account").get<std::string>();
        record.access.clear();
        for (const Json& entry : json.at("access"))
            record.access.push_back(ServiceAccessEntry{entry.at("sid").get<std::string>(),
                                                       entry.at("mask").get<uint32_t>(),
                                                       entry.at("allowed").get<bool>()});
    } catch (const Json::exception&) {
        return ERROR_ACCESS_DENIED;
    }
    return 0;
}

uint32_t SaveServiceRecord(const ServiceRecord& record)
{
    Json access = Json::array();
    for (const ServiceAccessEntry& entry : record.access)
        access.push_back({{"sid", entry.sid}, {"mask", entry.mask}, {"allowed", entry.allowed}});
    const Json json = {{"commandLine", record.commandLine}, {"account", record.account}, {"access", access}};
    const int error = MakeFolders(ServiceRecordFolder(), 0755);
    if (error != 0)
        return static_cast<uint32_t>(error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    const int written = ReplaceFile(ServiceRecordPath(record.name), json.dump(1), 0644);
    if (written != 0)
        return static_cast<uint32_t>(written == EACCES || written == EPERM ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    return 0;
}

uint32_t GrantedServiceAccess(const ServiceRecord& record, uid_t uid)
{
    if (uid == 0)
        return SERVICE_ALL_ACCESS;
    const std::string own = "S-1-22-1-" + std::to_string(uid);
    uint32_t allowed = 0;
    uint32_t denied = 0;
    for (const ServiceAccessEntry& entry : record.access)
        if (entry.sid == own || entry.sid == "S-1-5-32-545")
            (entry.allowed ? allowed : denied) |= entry.mask;
    return allowed & ~denied;
}

bool SendWords(int fd, const std::vector<std::string>& words)
{
    if (words.size() > kMaxWords)
        return false;
    std::string out;
    PutLength(out, static_cast<uint32_t>(words.size()));
    for (const std::string& word : words) {
        if (word.size() > kMaxWordBytes)
            return false;
        PutLength(out, static_cast<uint32_t>(word.size()));
        out += word;
    }
    return WriteAll(fd, out.data(), out.size());
}

bool SendControl(int fd, DWORD control)
{
    std::string out;
    PutLength(out, control);
    return WriteAll(fd, out.data(), out.size());
}

bool ReceiveWords(int fd, std::vector<std::string>& words)
{
    uint32_t count = 0;
    if (!GetLength(fd, count) || count > kMaxWords)
        return false;
    words.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!GetLength(fd, length) || length > kMaxWordBytes)
            return false;
        std::string word(length, '\0');
        if (length > 0 && !ReadExactly(fd, &word[0], length))
            return false;
        words.push_back(std::move(word));
    }
    return true;
}

} // namespace qelwin
