// One signing operation of a session, from a successful C_SignInit until the
// token has ended it. PKCS#11 2.20 has no cancel: an operation dropped while
// still active is ended with C_SignFinal, whose signature is thrown away.
#pragma once

#include "certmgr/Pkcs11.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class Session;

class SignOperation {
public:
    explicit SignOperation(Session* session) : session_(session) {}
    SignOperation(SignOperation&& other) noexcept;
    SignOperation& operator=(SignOperation&& other) = delete;
    SignOperation(const SignOperation&) = delete;
    SignOperation& operator=(const SignOperation&) = delete;
    // Ends a still active operation; never throws.
    ~SignOperation();

    // Signs and completes the operation.
    qelstd::QelArray<unsigned char> Sign(const qelstd::QelArray<unsigned char>& data);
    // Ends an operation that is still active on the token.
    void Finish();

    // Set by Session::Sign once C_SignInit has succeeded.
    void MarkActive() { finished_ = false; }
    bool IsActive() const { return session_ && !finished_; }

private:
    // Handles a non-zero result of C_Sign.
    void SignFailed(CK_RV rv);

    Session* session_;
    bool finished_ = true;
};

} // namespace QelCertMgrc
