#include "tsa/PeerProcess.h"

#include <openssl/pem.h>

#include <csignal>
#include <fcntl.h>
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
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 2);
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
    // Reads the announcement byte by byte, for at most about 20 seconds.
    std::string line;
    for (int waited = 0; m_port == 0 && waited < 200;) {
        pollfd p{pipeFds[0], POLLIN, 0};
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
    m_out = fdopen(pipeFds[0], "r");
    if (m_port == 0) {
        if (m_out)
            std::fclose(static_cast<FILE*>(m_out));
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

std::vector<unsigned char> TsaCertificateDer(const std::string& name)
{
    BIO* bio = BIO_new_file((TsaPkiDirectory() + "/" + name).c_str(), "r");
    X509* x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    unsigned char* der = nullptr;
    const int n = x ? i2d_X509(x, &der) : 0;
    std::vector<unsigned char> out;
    if (n > 0)
        out.assign(der, der + n);
    OPENSSL_free(der);
    X509_free(x);
    return out;
}

std::unique_ptr<PeerProcess> StartTlsServer(const std::string& certificate, bool requireClient)
{
    const std::string dir = TsaPkiDirectory();
    std::vector<std::string> argv = {"openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0",
                                     "-cert", dir + "/" + certificate + ".pem", "-key", dir + "/" + certificate + ".key"};
    if (requireClient) {
        for (const char* a : {"-Verify", "1", "-CAfile"})
            argv.push_back(a);
        argv.push_back(dir + "/root.pem");
    }
    return std::make_unique<PeerProcess>(argv, dir);
}

std::string TsaServerScript()
{
    return QEL_TSA_SERVER_SCRIPT;
}

} // namespace QelTesting
