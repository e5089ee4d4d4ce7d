// pkcs11-tool over our PKCS#11 module, as the card tests read it: the
// program's output and the values of its "<field>: value" lines.
#pragma once

#include <testsupport/Spawn.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// pkcs11-tool's output over our module; its output file lies in `folder`.
inline std::string Pkcs11Tool(const std::string& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), {"pkcs11-tool", "--module", QEL_PKCS11_MODULE});
    const std::string out = folder + "/pkcs11-tool.out";
    TestSupport::SpawnActions actions;
    actions.Open(1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(args, actions)), 0);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values of the lines "<field>: value" of pkcs11-tool's output.
inline std::vector<std::string> Fields(const std::string& output, const std::string& field)
{
    std::vector<std::string> values;
    size_t at = 0;
    while ((at = output.find(field, at)) != std::string::npos) {
        size_t start = output.find_first_not_of(" :", at + field.size());
        const size_t end = output.find('\n', at);
        if (start != std::string::npos && start < end)
            values.push_back(output.substr(start, end - start));
        at = end;
    }
    return values;
}
