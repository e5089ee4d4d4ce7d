// The maintenance program: one executable in four modes (loader, service,
// worker, notifier), chosen by -mode on its command line.
#include "maintenance/Arguments.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Sha1Hash.h"
#include "maintenance/VersionLogger.h"

#include <common/QelException.h>
#include <platform/TextConv.h>
#include <platform/UserProcess.h>

#include <exception>
#include <string>
#include <vector>

using namespace QelMaintenance;

namespace {

struct ModeName {
    const wchar_t* text;
    uint32_t mode;
};

const ModeName kModes[] = {
    {L"loader", kModeLoader},
    {L"worker", kModeWorker},
    {L"service", kModeService},
    {L"notifier", kModeNotifier},
};

int RunMode(Arguments& options, const std::wstring& modeText)
{
    const Logger& log = GlobalLogger();
    uint32_t mode = kModeLoader;
    if (options.Has(L"-mode")) {
        bool known = false;
        for (const ModeName& name : kModes)
            if (modeText == name.text) {
                mode = name.mode;
                known = true;
            }
        if (!known) {
            log.Error(L"Argument -mode value error (mode: %ls).", modeText.c_str());
            ThrowIMException(137);
        }
    }
    options.Erase(L"-mode");
    Maintenance maintenance(options);
    maintenance.SetMode(mode);
    switch (mode) {
    case kModeWorker:
        maintenance.ParseArguments();
        return maintenance.ProcessWorkerMode();
    case kModeService:
        return maintenance.ProcessServiceMode();
    case kModeNotifier:
        maintenance.ParseArguments();
        return 0;
    default:
        maintenance.ParseArguments();
        return maintenance.ProcessLoaderMode();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A process started to act for a user in the user's own files.
    if (int code = 0; qelwin::ServeUserTask(argc, argv, code))
        return code;
    std::vector<std::wstring> words;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        words.push_back(qelwin::Utf8ToWideLossy(argv[i]));
        commandLine += (i > 1 ? L" " : L"") + words.back();
    }
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& word : words)
        pointers.push_back(word.c_str());

    int result = -1;
    try {
        Arguments options;
        options.ParseArgv(static_cast<int>(pointers.size()), pointers.data());
        const std::wstring modeText = options.Has(L"-mode") ? options.GetString(L"-mode") : std::wstring();
        StartLogging(modeText);
        const Logger& log = GlobalLogger();
        try {
            Sha1Hash::Initialize();
            log.Info(L"wWinMain started. (args: %ls)", commandLine.c_str());
            VersionLogger().LogVersionInfo();
            result = RunMode(options, modeText);
        } catch (const IMException& e) {
            log.Error(L"IMException occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                      e.GetErrorMessage().c_str());
            result = -1;
        } catch (const qelstd::QelException& e) {
            // A failure of the shared containers (an empty signed payload,
            // say) ends the run like the program's own.
            log.Error(L"IMException occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                      e.GetErrorMessage().c_str());
            result = -1;
        }
        Sha1Hash::UnInitialize();
        log.Info(L"wWinMain exit (returnCode: %d)", result);
    } catch (const std::exception&) {
        result = -1;
    } catch (const qelstd::QelException&) {
        result = -1;
    }
    return result;
}
