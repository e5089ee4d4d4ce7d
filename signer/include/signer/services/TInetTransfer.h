// One POST exchange over WinINet: Connect, SendRequest (up to three sends,
// with the credentials dialogs and a client certificate when the server asks),
// Close. Results are 0 or the negative codes below; nothing is logged.
#pragma once

#include "signer/services/IInetTransferConfig.h"

#include "platform/CertContext.h"

#include <cstdint>
#include <string>
#include <vector>

class TInetTransfer : public IInetTransferConfig {
public:
    enum Result : int {
        kOk = 0,
        kSendFailed = -1,
        kHttpError = -3,
        kWrongState = -4,
        kOpenRequestFailed = -5,
        kNoAnswer = -6,
        kReadFailed = -7,
        kWrongContentType = -8,
        kClientCertificateNeeded = -9,
        kEmptyUrl = -10,
        kBadUrl = -11,
        kOpenSessionFailed = -12,
        kConnectFailed = -13,
        kOffline = -14,
        kCancelled = -15,
    };
    static constexpr int kSends = 3;

    TInetTransfer() = default;
    ~TInetTransfer() override;
    TInetTransfer(const TInetTransfer&) = delete;
    TInetTransfer& operator=(const TInetTransfer&) = delete;

    virtual bool CanConnect();
    virtual void Close();
    virtual int Connect();
    virtual bool AddHeader(const std::string& name, uint16_t value);
    virtual bool AddHeader(const std::string& name, const std::string& value);
    // `answer`, when given, is appended to; without it the body is dropped.
    virtual int SendRequest(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer);
    virtual void SetContentType(const std::string& contentType) { contentType_ = contentType; }
    virtual void SetAnswerContentType(const std::string& contentType) { answerContentType_ = contentType; }

    // Offered when the server asks for a client certificate; stays the caller's.
    const qelwin::CertContext* clientCertificate = nullptr;

    uint32_t HttpStatus() const { return httpStatus_; }
    const std::string& HostName() const { return hostName_; }
    const std::string& UrlPath() const { return urlPath_; }
    uint16_t Port() const { return port_; }
    bool Secure() const { return secure_; }

private:
    int HandleSendError(uint32_t error);
    bool AskCredentials(bool proxy, bool& known);
    int ReadAnswer(std::vector<uint8_t>* answer);

    uint32_t httpStatus_ = 0;
    bool secure_ = false;
    std::string contentType_;
    std::string answerContentType_;
    std::string hostName_;
    std::string urlPath_;
    uint16_t port_ = 0;
    void* session_ = nullptr;
    void* connection_ = nullptr;
    void* request_ = nullptr;
    std::string verb_ = "POST";
};
