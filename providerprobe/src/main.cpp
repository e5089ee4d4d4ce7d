// KeyProvProbe [x]: checks whether the Tarnel card stack is installed and
// working and prints the verdict; with one argument beginning with "x" it
// ends without waiting for ENTER. The exit code is always 0.
#include <cstdio>
#include <dlfcn.h>

#include "ConsoleText.h"
#include "ProviderChecks.h"
#include "carddialogs/ToolkitPrompts.h"
#include "platform/Prompts.h"

namespace {

constexpr char kMinidriverLibrary[] = "libQelTarnelMinidriver.so";
constexpr uint32_t kMbYesNo = 0x4;
constexpr int kIdYes = 6;

} // namespace

int main(int argc, char** argv) {
    qelprobe::UseConsoleLocale();
    std::string installation = "ERROR";
    std::string cardProvider = "neprovedeno";

    if (qelprobe::RegisteredProvider() != qelprobe::kTarnelCsp) {
        // The minidriver stays loaded until the program ends.
        if (dlopen(kMinidriverLibrary, RTLD_NOW | RTLD_GLOBAL) != nullptr) {
            installation = "OK";
            QelCardDialogs::ToolkitPrompts prompts;
            qelwin::SetPromptHandler(&prompts);
            qelwin::MessageBoxRequest box;
            box.caption = u"Test providera karty";
            box.text = u"Test providera karty lze provést pouze s vloženou kartou.\n"
                       u"Je karta vložena a přejete si test provést?";
            box.type = kMbYesNo;
            const int answer = qelwin::ShowMessageBox(box);
            qelwin::SetPromptHandler(nullptr);
            prompts.Stop();
            if (answer == kIdYes) {
                const bool csp = qelprobe::CspTest();
                const bool ksp = qelprobe::KspTest();
                cardProvider = csp && ksp ? "OK" : "ERROR";
            }
        }
    } else {
        qelprobe::PrintConsole(std::string(qelprobe::kTarnelCsp) + "\n");
        qelprobe::PrintConsole(qelprobe::CspListing());
        qelprobe::PrintConsole("\n");
        qelprobe::PrintConsole(qelprobe::TarnelCspTestLine() + "\n");
    }

    qelprobe::PrintConsole("Test instalace Tarnel minidriveru: " + installation + "\nTest providera karty Tarnel: " +
                           cardProvider + "\n");
    if (!(argc == 2 && argv[1][0] == 'x')) {
        qelprobe::PrintConsole("\nPress ENTER to exit...");
        std::getchar();
    }
    return 0;
}
