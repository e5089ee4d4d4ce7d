#include "certmgr/SignOperation.h"

#include <cstdlib>
#include <new>

#include "certmgr/Exceptions.h"
#include "certmgr/Session.h"
#include "ModuleBounds.h"

namespace QelCertMgrc {
namespace {

bool TokenEndedOperation(CK_RV rv) { return rv == CKR_DATA_INVALID || rv == CKR_DATA_LEN_RANGE; }

struct MallocBuffer {
    explicit MallocBuffer(CK_ULONG length) : data(static_cast<CK_BYTE_PTR>(std::malloc(length ? length : 1)))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~MallocBuffer() { std::free(data); }
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;
    CK_BYTE_PTR data;
};

} // namespace

SignOperation::SignOperation(SignOperation&& other) noexcept : session_(other.session_), finished_(other.finished_)
{
    other.session_ = nullptr;
    other.finished_ = true;
}

SignOperation::~SignOperation()
{
    if (!IsActive())
        return;
    try {
        Finish();
    } catch (...) {
        // The operation is dropped: an end that threw would take the
        // caller's own exception with it. The token ends it with the
        // session at the latest.
    }
}

void SignOperation::SignFailed(CK_RV rv)
{
    // Only a too small buffer leaves the operation running on the token.
    if (rv != CKR_BUFFER_TOO_SMALL)
        finished_ = true;
    session_->Judge(rv, true, "C_Sign");
}

qelstd::QelArray<unsigned char> SignOperation::Sign(const qelstd::QelArray<unsigned char>& data)
{
    if (data.empty())
        throw Exceptions::InvalidArgument(0, L"data is empty", 0, L"data");
    if (!IsActive() || !session_->GetReader())
        throw Exceptions::InvalidOperation(0, L"No signing operation is active");
    CK_FUNCTION_LIST_PTR functions = session_->GetFunctionList();
    CK_BYTE_PTR input = const_cast<CK_BYTE_PTR>(data.data());
    CK_ULONG length = 0;
    CK_RV rv = functions->C_Sign(session_->GetHandle(), input, data.size(), nullptr, &length);
    if (rv != CKR_OK)
        SignFailed(rv);
    MallocBuffer signature(ModuleBounds::Checked(length, ModuleBounds::kMaxValueLength, "C_Sign"));
    const CK_ULONG room = length;
    rv = functions->C_Sign(session_->GetHandle(), input, data.size(), signature.data, &length);
    if (rv != CKR_OK)
        SignFailed(rv);
    // The token has ended the operation either way.
    finished_ = true;
    session_ = nullptr;
    if (length > room)
        Exceptions::ThrowUnhandled(0, "C_Sign");
    return qelstd::QelArray<unsigned char>(signature.data, length);
}

void SignOperation::Finish()
{
    if (!session_)
        return;
    Session* session = session_;
    session_ = nullptr;
    if (!session->GetReader()) {
        // A forgotten session has no operation left to end.
        finished_ = true;
        return;
    }
    CK_FUNCTION_LIST_PTR functions = session->GetFunctionList();
    CK_ULONG length = 0;
    CK_RV rv = functions->C_SignFinal(session->GetHandle(), nullptr, &length);
    if (TokenEndedOperation(rv)) {
        finished_ = true;
        return;
    }
    session->Judge(rv, true, "C_SignFinal");
    MallocBuffer discarded(ModuleBounds::Checked(length, ModuleBounds::kMaxValueLength, "C_SignFinal"));
    const CK_ULONG room = length;
    rv = functions->C_SignFinal(session->GetHandle(), discarded.data, &length);
    finished_ = true;
    if (!TokenEndedOperation(rv))
        session->Judge(rv, true, "C_SignFinal");
    if (rv == CKR_OK && length > room)
        Exceptions::ThrowUnhandled(0, "C_SignFinal");
}

} // namespace QelCertMgrc
