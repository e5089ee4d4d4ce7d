#include "tsa/PeerProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace QelTesting {

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& directory)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork");
    if (m_pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    char line[512];
    while (out && std::fgets(line, sizeof line, out)) {
        int port = 0;
        if (std::sscanf(line, "ACCEPT 127.0.0.1:%d", &port) == 1) {
            m_port = port;
            break;
        }
    }
    m_out = out;
    if (m_port == 0) {
        if (out)
            std::fclose(out);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        throw std::runtime_error("peer did not announce its port: " + argv[0]);
    }
}

PeerProcess::~PeerProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out)
        std::fclose(static_cast<FILE*>(m_out));
}

std::string TsaPkiDirectory()
{
    const char* dir = std::getenv("QEL_TSA_PKI");
    return dir ? dir : QEL_TSA_DEFAULT_PKI;
}

std::string TsaServerScript()
{
    return QEL_TSA_SERVER_SCRIPT;
}

} // namespace QelTesting
