#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempTree::TempTree(const std::string& base)
{
    std::string pattern = base + "/maintenance-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempTree::~TempTree()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempTree::Write(const std::string& relative, const std::string& content) const
{
    const std::string path = m_path + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string TempTree::Read(const std::string& relative) const
{
    std::ifstream in(relative.empty() || relative[0] != '/' ? m_path + "/" + relative : relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Shell(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
    return out;
}
