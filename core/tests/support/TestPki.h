// Test support: a test CA made with the openssl command line in a private
// folder, and the certificates it issues (with or without the QcSSCD
// statement, for keys given as PEM or for a card's public key).
#pragma once

#include <string>

#include "testsupport/OpenSslCli.h"

namespace TestSupport {

// A test CA and the certificates it issues, made with the openssl command line.
class TestPki {
public:
    TestPki()
    {
        TestSupport::WriteText(dir_ / "ext.cnf", R"([req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
# QcStatements: QcCompliance and QcSSCD.
[qc]
basicConstraints = CA:FALSE
keyUsage = critical,nonRepudiation
1.3.6.1.5.5.7.1.3 = DER:30143008060604008E4601013008060604008E460104
# QcStatements: QcCompliance alone.
[noqc]
basicConstraints = CA:FALSE
keyUsage = critical,nonRepudiation
1.3.6.1.5.5.7.1.3 = DER:300A3008060604008E460101
)");
        ok_ = TestSupport::GenerateKey(dir_, "rsa2048", "ca") &&
              OpenSsl(dir_, {"req", "-new", "-x509", "-key", "ca.pem", "-subj", "/CN=Cardsim Test CA", "-days", "30",
                             "-config", "ext.cnf", "-extensions", "ca", "-out", "ca.crt"}) &&
              OpenSsl(dir_, {"x509", "-in", "ca.crt", "-outform", "DER", "-out", "ca.der"});
    }
    bool Ok() const { return ok_; }
    Bytes CaDer() const { return TestSupport::ReadFileBytes(dir_ / "ca.der"); }

    // A certificate for the key (PEM; empty: a new key) with the subject
    // common name and the extension section of ext.cnf.
    Bytes Issue(const std::string& keyPem, const std::string& commonName, const std::string& section)
    {
        const std::string name = "cert" + std::to_string(++serial_);
        bool made = true;
        if (keyPem.empty())
            made = TestSupport::GenerateKey(dir_, "rsa2048", name + ".key");
        else
            TestSupport::WriteText(dir_ / (name + ".key.pem"), keyPem);
        made = made &&
               OpenSsl(dir_, {"req", "-new", "-key", name + ".key.pem", "-subj", "/CN=" + commonName, "-config",
                              "ext.cnf", "-out", name + ".csr"}) &&
               OpenSsl(dir_, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.pem", "-set_serial",
                              std::to_string(serial_), "-days", "30", "-extfile", "ext.cnf", "-extensions", section,
                              "-outform", "DER", "-out", name + ".der"});
        return made ? TestSupport::ReadFileBytes(dir_ / (name + ".der")) : Bytes{};
    }
    // A new self-signed CA certificate.
    Bytes NewCa(const std::string& commonName)
    {
        const std::string name = "ca" + std::to_string(++serial_);
        const bool made =
            TestSupport::GenerateKey(dir_, "rsa2048", name + ".key") &&
            OpenSsl(dir_, {"req", "-new", "-x509", "-key", name + ".key.pem", "-subj", "/CN=" + commonName, "-days",
                           "30", "-config", "ext.cnf", "-extensions", "ca", "-outform", "DER", "-out", name + ".der"});
        return made ? TestSupport::ReadFileBytes(dir_ / (name + ".der")) : Bytes{};
    }
    // A certificate for a public key whose private half stays on a card: the
    // request is signed by a throwaway key, the certificate carries the
    // given public key (PEM file in the PKI folder).
    Bytes IssueForPublicKey(const std::string& publicPemFile, const std::string& commonName,
                            const std::string& section)
    {
        const std::string name = "cert" + std::to_string(++serial_);
        const bool made =
            TestSupport::GenerateKey(dir_, "rsa2048", name + ".key") &&
            OpenSsl(dir_, {"req", "-new", "-key", name + ".key.pem", "-subj", "/CN=" + commonName, "-config",
                           "ext.cnf", "-out", name + ".csr"}) &&
            OpenSsl(dir_, {"x509", "-req", "-in", name + ".csr", "-force_pubkey", publicPemFile, "-CA", "ca.crt",
                           "-CAkey", "ca.pem", "-set_serial", std::to_string(serial_), "-days", "30", "-extfile",
                           "ext.cnf", "-extensions", section, "-outform", "DER", "-out", name + ".der"});
        return made ? TestSupport::ReadFileBytes(dir_ / (name + ".der")) : Bytes{};
    }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    bool ok_ = false;
    int serial_ = 0;
};

} // namespace TestSupport
