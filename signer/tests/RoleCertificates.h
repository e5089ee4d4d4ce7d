// Certificates of the role and selection tests, made by openssl: a
// self-signed certificate with its key, its record, and the user's system
// stores in a private data folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"

namespace RoleCertificates {

// dir/<name>.pem made with `extra` arguments of "openssl req -x509".
inline TCertInfo Make(const TestSupport::TempDir& dir, const std::string& name, const std::string& subject,
                      const std::vector<std::string>& extra, const std::string& days = "30") {
    std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", name + ".key",
                                     "-out", name + ".pem", "-utf8", "-subj", subject, "-days", days};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, args)) << name;
    const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir / (name + ".pem"));
    TCertInfo record;
    TCryptoapi api;
    EXPECT_TRUE(api.RecordFromText(std::string(pem.begin(), pem.end()), record)) << name;
    return record;
}

// dir/<name>.pem and <name>.key, an RSA 2048 certificate of `subject` valid
// 30 days, self-signed or issued by dir/<issuer>.pem, with `extensions` as
// further "openssl req" arguments.
inline void Issue(const TestSupport::TempDir& dir, const std::string& name, const std::string& subject,
                  const std::string& issuer, const std::vector<std::string>& extensions) {
    std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                                     "-out", name + ".pem", "-subj", subject, "-days", "30"};
    if (!issuer.empty())
        args.insert(args.end(), {"-CA", issuer + ".pem", "-CAkey", issuer + ".key"});
    args.insert(args.end(), extensions.begin(), extensions.end());
    ASSERT_TRUE(TestSupport::OpenSsl(dir, args)) << name;
}

// The DER bytes of dir/<name>.pem (also written as dir/<name>.der).
inline TestSupport::Bytes Der(const TestSupport::TempDir& dir, const std::string& name) {
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"}));
    return TestSupport::ReadFileBytes(dir / (name + ".der"));
}

inline std::string Pem(const TestSupport::TempDir& dir, const std::string& name) {
    const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir / (name + ".pem"));
    return std::string(pem.begin(), pem.end());
}

// Adds the certificate to a system store of the current user, with a key
// link when `container` is given.
inline void AddToStore(const std::wstring& store, const TCertInfo& record, const std::wstring& container = L"") {
    auto opened = qelwin::CertStore::OpenSystem(store, qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_TRUE(opened);
    auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(record.der.begin(), record.der.end()));
    ASSERT_TRUE(context);
    if (!container.empty())
        context->SetKeyProvInfo(qelwin::CertKeyProvInfo{container, L"Microsoft Strong Cryptographic Provider", 1, 0,
                                                         qelwin::AT_SIGNATURE});
    ASSERT_TRUE(opened->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
}

} // namespace RoleCertificates
