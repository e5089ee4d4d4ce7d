// The scripted update service (update_service.py) on 127.0.0.1, plain or
// with TLS, and the test PKI its certificate comes from.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "TestFiles.h"

// A test CA with a server certificate for 127.0.0.1, and an unrelated CA;
// made once per test program with the openssl command line.
struct TestPki {
    std::string caCertificate;
    std::string serverCertificate;
    std::string serverKey;
    std::string otherCaCertificate;
    static const TestPki& Get();
};

class UpdateService {
public:
    enum class Transport { Plain, Tls };
    explicit UpdateService(Transport transport = Transport::Plain);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/cgi-bin/upgradeapp.cgi" or the https form.
    std::string address() const;
    // The answer to every following request. Modes: "length", "chunked",
    // "close" (no length, ended by closing), "stall" (half the body, then
    // nothing), "drip" (one byte every two seconds).
    void answer(const std::string& body, const std::string& mode = "length", int status = 200,
                const std::string& contentType = "text/xml");
    // The next requests get these bodies (status 200, text/xml) one after
    // the other; the last one answers every request after them.
    void answerSequence(const std::vector<std::string>& bodies);
    // An answer that announces `length` bytes, sends the body and closes.
    void answerAnnouncing(const std::string& body, unsigned long long length);
    // A file served to GET requests of `urlPath` ("/dist/versions.xml").
    // With `announced` above 0 that length is announced instead; the content
    // is sent and the connection closed.
    void serveFile(const std::string& urlPath, const std::string& content, unsigned long long announced = 0);
    // The file at `urlPath` is sent another way: "stall" (half of it, then
    // nothing for a minute), "drip" (a byte every 0.2 s) or "chunked"
    // (without a length); "" sends it whole again.
    void deliver(const std::string& urlPath, const std::string& mode);
    // GET requests of `urlPath` are answered with a redirect to `location`.
    void redirect(const std::string& urlPath, const std::string& location);
    // The paths of the GET requests received so far, in order.
    std::vector<std::string> gets() const;
    // Bodies of the requests received so far, in order.
    std::vector<std::string> requests() const;
    // Request line and headers of the n-th request (from 1).
    std::string requestHead(int n) const;

private:
    void writeAnswer(const std::string& body, const std::string& fields);

    TempDir dir_;
    Transport transport_;
    pid_t pid_ = -1;
    int port_ = 0;
};
