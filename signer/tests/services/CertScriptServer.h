// Test support of the certificate workers: the loopback stand-in of the
// authority's scripts (script_server.py) in a folder of its own, its
// answers and the requests it kept, and the signer's log records.
#pragma once

#include "tsa/PeerProcess.h"
#include "testsupport/OpenSslCli.h"

#include "signer/TLog.h"

#include <memory>
#include <string>
#include <vector>

class CertScriptServer {
public:
    CertScriptServer()
        : server_(std::make_unique<QelTesting::PeerProcess>(
              std::vector<std::string>{"python3", std::string(QEL_TEST_DIR) + "/script_server.py"}, folder_.Path())) {}

    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(server_->Port()) + "/" + name;
    }
    // The answer to every POST to /<name>.
    void Answer(const std::string& name, const std::string& xml) const { TestSupport::WriteText(folder_ / (name + ".xml"), xml); }
    // The body of the n-th request to /<name>; empty when there was none.
    std::string Request(const std::string& name, int n = 1) const {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(folder_ / (name + ".request." + std::to_string(n)));
        return std::string(bytes.begin(), bytes.end());
    }
    const TestSupport::TempDir& Folder() const { return folder_; }

    // An answer of the authority: "ok" with `content`, or "error" with a
    // code and a message.
    static std::string Ok(const std::string& type, const std::string& content) {
        return "<QEL><Answer><Header><Type>" + type + "</Type></Header><Body status=\"ok\"><OK>" + content +
               "</OK></Body></Answer></QEL>";
    }
    static std::string Error(const std::string& type, int code, const std::string& message) {
        return "<QEL><Answer><Header><Type>" + type + "</Type></Header><Body status=\"error\"><Error><Code>" +
               std::to_string(code) + "</Code><Message>" + message + "</Message></Error></Body></Answer></QEL>";
    }

private:
    TestSupport::TempDir folder_;
    std::unique_ptr<QelTesting::PeerProcess> server_;
};

// The signer's log from now on, all levels.
inline void StartLog() {
    TLog::GetInstance()->SetLevel(255);
    TLog::GetInstance()->Trim(0, 0);
}

// How many records hold `text`.
inline size_t LogCount(const std::string& text) {
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(records);
    size_t count = 0;
    for (const std::string& record : records)
        count += record.find(text) != std::string::npos ? 1 : 0;
    return count;
}
