// A fresh ProgramData and user configuration folder for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class AgentTestFolders {
public:
    AgentTestFolders()
    {
        char pattern[] = "/tmp/agent-test-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root + "/programdata");
        std::filesystem::create_directories(m_root + "/config");
        setenv("QEL_PROGRAMDATA", (m_root + "/programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    }
    ~AgentTestFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    AgentTestFolders(const AgentTestFolders&) = delete;
    AgentTestFolders& operator=(const AgentTestFolders&) = delete;

    std::string ProgramData() const { return m_root + "/programdata"; }

private:
    std::string m_root;
};
