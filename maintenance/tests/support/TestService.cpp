// A service for the tests: records the words it was started with (its
// name, then its start parameters) in "<QEL_PROGRAMDATA>/service-words",
// one a line. Its name is "QelTestService", or the words after "-name".
// A control it gets is written to "<QEL_PROGRAMDATA>/service-control" and
// ends its run. Started by hand, the dispatcher fails at once: the program
// prints the error and exits 1.
#include <platform/LastError.h>
#include <platform/ServiceControl.h>
#include <platform/TextConv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::wstring g_name = L"QelTestService";

std::string Folder()
{
    const char* folder = std::getenv("QEL_PROGRAMDATA");
    return folder != nullptr ? folder : "/tmp";
}

void Handler(qelwin::DWORD control)
{
    std::ofstream(Folder() + "/service-control") << control << "\n";
    ::unlink((Folder() + "/service-hold").c_str());
}

void ServiceProc(qelwin::DWORD argc, wchar_t** argv)
{
    qelwin::RegisterServiceCtrlHandlerW(g_name.c_str(), Handler);
    const char* folder = std::getenv("QEL_PROGRAMDATA");
    std::ofstream out(std::string(folder != nullptr ? folder : "/tmp") + "/service-words.new");
    for (qelwin::DWORD i = 0; i < argc; ++i)
        out << qelwin::WideToUtf8Lossy(argv[i]) << "\n";
    out.close();
    std::rename((std::string(folder != nullptr ? folder : "/tmp") + "/service-words.new").c_str(),
                (std::string(folder != nullptr ? folder : "/tmp") + "/service-words").c_str());
    // Runs on while the test holds it (at most 10 s).
    const std::string hold = std::string(folder != nullptr ? folder : "/tmp") + "/service-hold";
    for (int i = 0; i < 500 && ::access(hold.c_str(), F_OK) == 0; ++i)
        ::usleep(20000);
}

} // namespace

int main(int argc, char** argv)
{
    std::wstring& name = g_name;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "-name") {
            name.clear();
            for (int j = i + 1; j < argc; ++j)
                name += (j > i + 1 ? L" " : L"") + qelwin::Utf8ToWideLossy(argv[j]);
        }
    const qelwin::SERVICE_TABLE_ENTRYW table[] = {{name.c_str(), ServiceProc}, {nullptr, nullptr}};
    if (!qelwin::StartServiceCtrlDispatcherW(table)) {
        std::printf("%u\n", qelwin::GetLastError());
        return 1;
    }
    return 0;
}
