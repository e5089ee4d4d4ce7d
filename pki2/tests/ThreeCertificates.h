// Three openssl-made self-signed certificates, "First Certificate",
// "Second Certificate" and "Third Certificate", as DER, for the certificate
// dialog tests.
#pragma once

#include <common/QelContainers.h>
#include <testsupport/OpenSslCli.h>

#include <string>
#include <vector>

namespace PKI2Test {

inline std::vector<qelstd::QelArray<unsigned char>> MakeThreeCertificates()
{
    TestSupport::TempDir dir;
    std::vector<qelstd::QelArray<unsigned char>> made;
    for (const char* name : {"First", "Second", "Third"}) {
        const std::string base = name;
        if (!TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                        "-nodes", "-keyout", base + ".key", "-out", base + ".pem", "-subj",
                                        "/CN=" + base + " Certificate/O=Qel", "-days", "30"}) ||
            !TestSupport::OpenSsl(dir, {"x509", "-in", base + ".pem", "-outform", "DER", "-out", base + ".der"}))
            return {};
        const TestSupport::Bytes der = TestSupport::ReadFileBytes(dir / (base + ".der"));
        made.emplace_back(der.begin(), der.end());
    }
    return made;
}

} // namespace PKI2Test
