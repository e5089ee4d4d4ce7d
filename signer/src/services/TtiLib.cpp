#include "signer/services/TtiLib.h"

namespace {

// In the order they are looked up.
const char* const kEntryNames[TtiLib::kEntries] = {
    "TTI_EncodeTSQ_Ex",        "TTI_UnpackTSR",           "TTI_GetTSR_Status",        "TTI_GetTSR_EncodedToken",
    "TTI_GetTST_TSTInfoEx",    "TTI_GetTST_TimeAttributeCert", "TTI_GetTAC_TimingMetrics", "TTI_GetTAC_TimingPolicy",
    "TTI_GetTAC_CertInfoEx",   "TTI_RemoveAttrCerts",     "TTI_VerifyTST_Signature",  "TTI_GetTST_TSACert",
    "TTI_SHA1_Init",           "TTI_SHA1_Update",         "TTI_SHA1_Final",           "TTI_SHA256_Init",
    "TTI_SHA256_Update",       "TTI_SHA256_Final",        "TTI_SHA384_Init",          "TTI_SHA384_Update",
    "TTI_SHA384_Final",        "TTI_SHA512_Init",         "TTI_SHA512_Update",        "TTI_SHA512_Final",
    "TTI_MD5_Init",            "TTI_MD5_Update",          "TTI_MD5_Final"};

enum Entry { kEncode, kUnpack, kStatus, kToken, kTstInfo, kVerifySignature = 10, kTsaCertificate = 11 };

template <typename Function> Function* As(void* entry) { return reinterpret_cast<Function*>(entry); }

} // namespace

bool TtiLib::Bind() {
    if (bound_ == 1)
        return true;
    if (!IsLoaded() && !Load(fileName_))
        return false;
    for (int i = 0; i < kEntries; ++i) {
        entries_[i] = GetProc(kEntryNames[i], entries_[i]);
        if (entries_[i] == nullptr)
            return false;
    }
    bound_ = 1;
    return true;
}

int TtiLib::EncodeTSQ_Ex(const TtiRequest* request, unsigned char* out, uint32_t* size, uint32_t flags) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_EncodeTSQ_Ex)>(entries_[kEncode])(request, out, size, flags);
}

int TtiLib::UnpackTSR(const unsigned char* reply, uint32_t* length, int32_t* responseCode, uint32_t flags) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_UnpackTSR)>(entries_[kUnpack])(reply, length, responseCode, flags);
}

int TtiLib::GetTSR_Status(TtiStatusInfo* status, const unsigned char* reply, uint32_t length) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_GetTSR_Status)>(entries_[kStatus])(status, reply, length);
}

int TtiLib::GetTSR_EncodedToken(unsigned char* out, uint32_t* size, const unsigned char* reply, uint32_t length) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_GetTSR_EncodedToken)>(entries_[kToken])(out, size, reply, length);
}

int TtiLib::GetTST_TSTInfoEx(TtiTstInfo* info, const unsigned char* token, uint32_t length) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_GetTST_TSTInfoEx)>(entries_[kTstInfo])(info, token, length);
}

int TtiLib::VerifyTST_Signature(const unsigned char* token, uint32_t length, const unsigned char* certificate,
                                uint32_t certificateLength) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_VerifyTST_Signature)>(entries_[kVerifySignature])(token, length, certificate,
                                                                           certificateLength);
}

int TtiLib::GetTST_TSACert(unsigned char* out, uint32_t* size, const unsigned char* token, uint32_t length) {
    if (!Bind())
        return kNotSupported;
    return As<decltype(TTI_GetTST_TSACert)>(entries_[kTsaCertificate])(out, size, token, length);
}
