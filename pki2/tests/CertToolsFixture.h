// openssl-made certificates shared by the certificate helper tests: a root
// CA, an intermediate CA and a user certificate, each with its key
// identifiers made from the key hash.
#pragma once

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <string>

// Runs openssl to issue a three-step chain once per test suite and gives the tests its files by
// name. Root and issuing CA have RSA keys, the user certificate a P-256 key, so both kinds of key
// are at hand. SetUpTestSuite must have filled the folder behind s_dir before Path, Read or
// ReadText is called, and TearDownTestSuite releases it. Tests share the files, so one that
// changes them affects those after it.
class CertToolsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        const std::string dir = s_dir->Path();
        TestSupport::WriteText(dir + "/ext.cnf", "[ca]\nbasicConstraints=critical,CA:true\n"
                                                 "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                                                 "[user]\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        // The order matters: each signing step needs the certificate and key of its issuer. A
        // failed ASSERT ends the function, and the files after it are then missing.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                                               "-out", "root.pem", "-subj", "/CN=Test Root/O=Qel", "-days", "30",
                                               "-addext", "subjectKeyIdentifier=hash"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                                               "-out", "ca.csr", "-subj", "/CN=Test Issuing CA/O=Qel"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "ca.csr", "-CA", "root.pem", "-CAkey",
                                               "root.key", "-out", "ca.pem", "-days", "30", "-extfile", "ext.cnf",
                                               "-extensions", "ca"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "ec", "-pkeyopt",
                                               "ec_paramgen_curve:P-256", "-nodes", "-keyout", "user.key", "-out",
                                               "user.csr", "-subj", "/CN=Jan Novak/C=CZ"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "user.csr", "-CA", "ca.pem", "-CAkey",
                                               "ca.key", "-out", "user.pem", "-days", "30", "-extfile", "ext.cnf",
                                               "-extensions", "user"}));
        // Each certificate also gets a DER form with the same content, so tests can use text or
        // binary input.
        for (const char* name : {"root", "ca", "user"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", std::string(name) + ".pem", "-outform", "DER",
                                                   "-out", std::string(name) + ".der"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return s_dir->Path() + "/" + name; }
    static TestSupport::Bytes Read(const std::string& name) { return TestSupport::ReadFileBytes(Path(name)); }
    static std::string ReadText(const std::string& name)
    {
        const TestSupport::Bytes bytes = Read(name);
        return std::string(bytes.begin(), bytes.end());
    }

    static inline TestSupport::TempDir* s_dir = nullptr;
};
