// A unique temporary folder removed with its contents at scope end, and a
// scoped environment variable.
#pragma once

#include "testsupport/OpenSslCli.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace pcsctest {

// The shared temporary folder, with a helper to write a file inside it.
class ScopedTestFolder : public TestSupport::TempDir {
public:
    void Write(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out << content;
    }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace pcsctest
