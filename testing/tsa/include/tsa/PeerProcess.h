// A test peer started as a child process (the TSA server, openssl s_server)
// that announces "ACCEPT 127.0.0.1:<port>" on its standard output. Stopped by
// its PID when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace QelTesting {

class PeerProcess {
public:
    // Runs argv in `directory`; throws std::runtime_error when the peer does
    // not announce its port.
    PeerProcess(const std::vector<std::string>& argv, const std::string& directory);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    // The read end of the peer's standard output, kept open so that the
    // peer never writes into a closed pipe.
    void* m_out = nullptr;
    int m_port = 0;
};

// The directory of the TSA test PKI (made by make_tsa_pki.sh) and the path
// of the TSA server script.
std::string TsaPkiDirectory();
std::string TsaServerScript();

} // namespace QelTesting
