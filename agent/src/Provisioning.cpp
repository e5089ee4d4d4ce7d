#include "agent/Provisioning.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/LibraryConfig.h"
#include "agent/LibraryFiles.h"
#include "agent/LibraryManager.h"
#include "agent/SignedConfig.h"

#include <cstring>
#include <mutex>

namespace QelREVOduroruVodu {

const char kActiveXBridgeId[] = "QelPKIServiceActiveX";

namespace {

struct Caller {
    std::mutex mutex;
    std::function<std::string()> extensionId;
    bool oneProgramAtBothEnds = false;
};

Caller& TheCaller()
{
    static Caller caller;
    return caller;
}


} // namespace

void SetCaller(std::function<std::string()> extensionId, bool oneProgramAtBothEnds)
{
    std::lock_guard<std::mutex> lock(TheCaller().mutex);
    TheCaller().extensionId = std::move(extensionId);
    TheCaller().oneProgramAtBothEnds = oneProgramAtBothEnds;
}

void ResetCaller()
{
    SetCaller(nullptr, false);
}

void AddLibrary(LibraryManager& manager, const std::string& name, const std::string& configurationUrl)
{
    const LogChannel log(L"AddLibrary");
    if (manager.IsLoaded(name) || name == kHostLibraryName)
        return;
    const std::wstring url = Utf8ToWide(configurationUrl.c_str());
    LibraryConfig config;
    DownloadToBuffer(url, config.configurationBytes);
    log.DebugF(L"AddLibrary: config data length: %i", static_cast<int>(config.configurationBytes.size()));

    SignedConfig signedFile;
    if (int r = signedFile.ParseFile(config.configurationBytes))
        throw HostException(10031, "AddLibrary: Unable to parse the signed config. Reason no: " + std::to_string(r));
    const std::string product = ProductKeyId();
    const std::string development = DevelopmentKeyId();
    if (product.size() == kKeyIdBytes && std::memcmp(signedFile.keyId, product.data(), kKeyIdBytes) == 0) {
        log.Info(L"AddLibrary(): config file signed with Product key");
    } else if (development.size() == kKeyIdBytes &&
               std::memcmp(signedFile.keyId, development.data(), kKeyIdBytes) == 0) {
        log.Warn(L"AddLibrary(): config file signed with Development key");
        throw HostException(10032, "AddLibrary: config file signed with Development key.");
    } else {
        throw HostException(10032, "AddLibrary: Unknown signature key.");
    }
    if (signedFile.VerifySignature() != 0)
        throw HostException(10032, "AddLibrary: Corrupted signature of the config.");
    log.Info(L"AddLibrary(): config file successfully verified.");
    config.configurationBytes = signedFile.data;
    if (int r = config.ParseConfig())
        throw HostException(r, "AddLibrary: Unable to parse data from config");

    std::string extensionId;
    bool bridge = false;
    {
        std::lock_guard<std::mutex> lock(TheCaller().mutex);
        if (TheCaller().extensionId)
            extensionId = TheCaller().extensionId();
        bridge = TheCaller().oneProgramAtBothEnds;
    }
    if (!(extensionId == kActiveXBridgeId && bridge)) {
        bool allowed = config.allExtensionsAllowed;
        for (const AllowedExtensionEntry& entry : config.allowedExtensions)
            allowed = allowed || entry.id == extensionId;
        if (!allowed)
            throw HostException(10030, "AddLibrary: extension is not allowed. Id: " + extensionId);
    }
    log.InfoF(L"AddLibrary(): extension number %ls is allowed.", Utf8ToWide(extensionId.c_str()).c_str());

    if (CheckLibraryFiles(config)) {
        log.Info(L"AddLibrary(): files on the disk correspond to the files in config. No download needed.");
    } else {
        log.Info(L"AddLibrary(): files on the disk do not correspond to the files in config. Downloading zip with "
                 L"libraries.");
        DownloadLibraryPackage(config, url);
        int extracted = 0;
        try {
            extracted = ExtractLibrary(config);
        } catch (...) {
            extracted = 10039;
        }
        config.packageBytes.clear();
        if (extracted != 0)
            throw HostException(10039, "AddLibrary: Unable to extract library files");
        if (!CheckLibraryFiles(config))
            throw HostException(10037, "AddLibrary: Invalid library files detected.");
    }
    const std::string mainPath = FileSystemPath(config.libraryFolder + config.mainFile);
    const std::string folder = FileSystemPath(config.libraryFolder);
    int32_t success = 0;
    int32_t moreData = -1;
    for (const LibraryReturnValue& value : config.returnValues) {
        if (value.type == "APP_OK")
            success = value.value;
        else if (value.type == "MORE_DATA")
            moreData = value.value;
    }
    manager.Load(name, configurationUrl, folder, mainPath, success, moreData);
}

int32_t LoadLibrary(LibraryManager& manager, const char* name, const char* configurationUrl, char* buffer,
                    int32_t* size, const char* uninitialisationCall, const char* bufferFreeingFunction)
{
    const std::string library = name ? name : "";
    AddLibrary(manager, library, configurationUrl ? configurationUrl : "");
    if (!manager.IsLoaded(library)) {
        if (size)
            *size = 0;
        return 10015;
    }
    if (!size)
        return 10009;
    LibraryRecord* record = manager.Record(library);
    const std::string& folder = record->libraryFolder;
    const int64_t needed = static_cast<int64_t>(folder.size()) + 1;
    const int32_t given = *size;
    *size = static_cast<int32_t>(needed);
    if (given < needed || !buffer)
        return 10002;
    std::memcpy(buffer, folder.c_str(), static_cast<size_t>(needed));
    record->uninitialisationCall = uninitialisationCall ? uninitialisationCall : "";
    record->bufferFreeingFunction = bufferFreeingFunction ? bufferFreeingFunction : "";
    return 0;
}

} // namespace QelREVOduroruVodu
