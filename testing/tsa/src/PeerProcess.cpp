/*
 * Starts a program as a child process, learns its local port from its standard output, and ends it
 * with the object. The constructor finishes only once a port is known; otherwise it throws with
 * the child already killed and reaped. Two functions at the end supply the PKI folder and the
 * server script path.
 */
#include "tsa/PeerProcess.h"

#include <csignal>
#include <poll.h>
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
    // With the parent's write end closed, a child that exits early, for instance after a failed
    // execvp, shows up as end of file in the loop below.
    close(pipeFds[1]);
    // Reads the announcement byte by byte, for at most about 20 seconds.
    std::string line;
    for (int waited = 0; m_port == 0 && waited < 200;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Only polls that bring no data count: 200 of them at 100 ms each make the 20 seconds.
        if (poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char c;
        if (read(pipeFds[0], &c, 1) != 1)
            break;
        if (c != '\n') {
            line += c;
            continue;
        }
        int port = 0;
        if (std::sscanf(line.c_str(), "ACCEPT 127.0.0.1:%d", &port) == 1)
            m_port = port;
        line.clear();
    }
    // Later output was not consumed by the single-byte reads, so it is still in the pipe for this
    // stream.
    m_out = fdopen(pipeFds[0], "r");
    if (m_port == 0) {
        if (m_out)
            std::fclose(static_cast<FILE*>(m_out));
        // The destructor does not run when a constructor throws, so the child is ended and reaped
        // here.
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
        // Blocks until the child has exited, which also keeps it from staying a zombie.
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
