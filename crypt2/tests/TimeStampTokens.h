// Time-stamp tokens of the test PKI's TSA, made with `openssl ts`.
#pragma once

#include <tsp/TspClient.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Crypt2Test {

// The DER token over `data`; `digest` is an openssl digest name.
std::string MakeTimeStampToken(const std::string& data, const std::string& digest = "sha256");
// The same TSA's token over `data` with the generation time `genTime`
// (seconds since 1970), made in process with OpenSSL's responder.
std::string MakeTimeStampTokenAt(const std::string& data, int64_t genTime, const std::string& digest = "sha256");

// A time-stamp client whose TSA answers in process, at a fixed time.
class LocalTspClient : public QelTsp2Lib::TspClient {
public:
    explicit LocalTspClient(int64_t genTime);
    void GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request) override;
    int Requests() const { return m_requests; }
    // Answers for another imprint than the one asked for.
    bool wrongImprint = false;
    // Answers a token whose signature value has one bit changed.
    bool brokenSignature = false;

private:
    int64_t m_genTime;
    int m_requests = 0;
    std::string m_lastRequest;
};

} // namespace Crypt2Test
