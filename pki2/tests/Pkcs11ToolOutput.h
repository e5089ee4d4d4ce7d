// pkcs11-tool over our PKCS#11 module, as the card tests read it: the
// program's output, the values of its "<field>: value" lines, a key's
// identifier and the certificate of an identifier.
#pragma once

#include <testsupport/Spawn.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// pkcs11-tool's output over our module; its output file lies in `folder`.
inline std::string Pkcs11Tool(const std::string& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), {"pkcs11-tool", "--module", QEL_PKCS11_MODULE});
    // A module built with the sanitizers needs their runtime loaded first.
    const char* preload = std::getenv("PKCS11_TEST_PRELOAD");
    if (preload != nullptr && *preload != '\0')
        args.insert(args.begin(), {"env", std::string("LD_PRELOAD=") + preload,
                                   "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"});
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

// The CKA_ID (hexadecimal) of the token's private key labelled `label`.
inline std::string KeyId(const std::string& folder, const std::string& label, const std::string& pin)
{
    const std::string listing = Pkcs11Tool(folder, {"--login", "--pin", pin, "-O", "--type", "privkey"});
    const std::vector<std::string> labels = Fields(listing, "label");
    const std::vector<std::string> ids = Fields(listing, "ID");
    for (size_t i = 0; i < labels.size() && i < ids.size(); ++i)
        if (labels[i] == label)
            return ids[i];
    ADD_FAILURE() << "no private key labelled " << label << " in\n" << listing;
    return std::string();
}

// The DER certificate of the token's objects of this id; empty when none.
inline std::vector<uint8_t> TokenCertificate(const std::string& folder, const std::string& id)
{
    const std::string out = folder + "/read.der";
    ::unlink(out.c_str());
    Pkcs11Tool(folder, {"--read-object", "--type", "cert", "--id", id, "-o", out});
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
