// The time-stamp library libtti.so, bound at run time on first use: the
// calls the signer makes, each answering -18 when the library or any of its
// twenty-seven entries cannot be found.
#pragma once

#include "signer/TLoadLibrary.h"

#include "tti/Tti.h"

#include <cstdint>
#include <string>

class TtiLib : public TLoadLibrary {
public:
    static constexpr char kFileName[] = "libtti.so";
    static constexpr int kEntries = 27;
    static constexpr int kNotSupported = TTI_NOT_SUPPORTED;

    // `fileName` as the loader takes it: a bare name is searched for.
    explicit TtiLib(std::string fileName = kFileName) : fileName_(std::move(fileName)) {}

    // True once every entry is found; a failed binding is tried again on
    // the next call.
    bool Bind();

    int EncodeTSQ_Ex(const TtiRequest* request, unsigned char* out, uint32_t* size, uint32_t flags);
    int UnpackTSR(const unsigned char* reply, uint32_t* length, int32_t* responseCode, uint32_t flags);
    int GetTSR_Status(TtiStatusInfo* status, const unsigned char* reply, uint32_t length);
    int GetTSR_EncodedToken(unsigned char* out, uint32_t* size, const unsigned char* reply, uint32_t length);
    int GetTST_TSTInfoEx(TtiTstInfo* info, const unsigned char* token, uint32_t length);
    int VerifyTST_Signature(const unsigned char* token, uint32_t length, const unsigned char* certificate,
                            uint32_t certificateLength);
    int GetTST_TSACert(unsigned char* out, uint32_t* size, const unsigned char* token, uint32_t length);

private:
    std::string fileName_;
    uint32_t bound_ = 0;
    void* entries_[kEntries] = {};
};
