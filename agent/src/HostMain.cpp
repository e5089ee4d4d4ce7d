#include "agent/HostMain.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/OutputWait.h"
#include "agent/Provisioning.h"
#include "agent/QelUpgrade.h"
#include "agent/Receiver.h"
#include "agent/Security.h"
#include "agent/WinRegistry.h"

#include <climits>
#include <csignal>
#include <exception>
#include <memory>
#include <unistd.h>

namespace QelREVOduroruVodu {
namespace {

std::string& ProgramFolderText()
{
    static std::string folder;
    return folder;
}

void SendFailure(int code, const std::string& content)
{
    LimitOutputWait(kOutputGraceAtEnd);
    try {
        SendErrorMessage(code, content);
    } catch (...) {
        // the caller is gone; nothing more can reach it
    }
}

int ShutdownHost(int code)
{
    ReleaseMainChannel();
    return code;
}

} // namespace

std::string ProgramFolder()
{
    return ProgramFolderText();
}

uint32_t MaxFrameLength()
{
    const uint32_t configured = WinRegistry::getSecurityDword("MaxMessageLength", kDefaultMaxFrameLength);
    return configured == 0 ? kDefaultMaxFrameLength : configured;
}

int HostMain(int argc, char** argv, CallPerformer& performer)
{
    // A performer the caller keeps.
    class Borrowed : public CallPerformer {
    public:
        explicit Borrowed(CallPerformer& performer) : m_performer(performer) {}
        std::string Perform(const std::string& callText) override { return m_performer.Perform(callText); }

    private:
        CallPerformer& m_performer;
    };
    return HostMain(argc, argv, [&performer] { return std::unique_ptr<CallPerformer>(new Borrowed(performer)); });
}

int HostMain(int argc, char** argv, const PerformerFactory& makePerformer)
{
    std::signal(SIGPIPE, SIG_IGN);
    try {
        QelSignerNativeHost logging;
        char self[PATH_MAX + 1];
        const ssize_t n = ::readlink("/proc/self/exe", self, PATH_MAX);
        const std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        ProgramFolderText() = FolderOfPath(path);

        Security security(argc, argv);
        security.SecurityCheck();
        if (QelUpgrade(security.GetBrowserPid()).UpdatePending(Utf8ToWide(ProgramFolder().c_str())) == 1) {
            MainChannel().Info(L"main: update found. Terminating host to process upgrade.");
            return ShutdownHost(0);
        }
        std::unique_ptr<CallPerformer> performer = makePerformer();
        {
            FdSource input(STDIN_FILENO);
            WatchInputForHangUp(STDIN_FILENO);
            Receiver receiver(*performer, input, MaxFrameLength(), security.GetCallerExtensionId());
            SetCaller([&receiver] { return receiver.GetExtensionId(); }, security.OneProgramAtBothEnds());
            struct CallerReset {
                ~CallerReset() { ResetCaller(); }
            } reset;
            receiver.Start();
        }
        performer.reset();
        return ShutdownHost(0);
    } catch (const HostException& e) {
        SendFailure(e.GetCode(), e.GetMessageBase64());
    } catch (const std::exception& e) {
        SendFailure(10003, EncodeBase64(std::string("standart exception: ") + e.what()));
    } catch (...) {
        const HostException e(10003);
        SendFailure(e.GetCode(), e.GetMessageBase64());
    }
    MainChannel().Info(L"main: error message send. Finishing the loop.");
    return ShutdownHost(1);
}

} // namespace QelREVOduroruVodu
