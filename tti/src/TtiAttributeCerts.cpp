// The time attribute certificate calls: no TAC is ever present.
#include "tti/Tti.h"

extern "C" int TTI_GetTST_TimeAttributeCert(unsigned char*, uint32_t* size, const unsigned char* token, uint32_t)
{
    // The size is left unwritten in either case, so a caller must not take a needed length from
    // it.
    return size == nullptr || token == nullptr ? TTI_INVALID_PARAMETER : TTI_NO_TAC;
}

extern "C" int TTI_GetTAC_TimingMetrics(const unsigned char*, uint32_t, void*) { return TTI_NO_TAC; }

extern "C" int TTI_GetTAC_TimingPolicy(const unsigned char*, uint32_t, char*, uint32_t)
{
    return TTI_NO_TAC_TIMING_POLICY;
}

extern "C" int TTI_GetTAC_CertInfoEx(const unsigned char*, uint32_t, void*) { return TTI_NO_TAC; }

extern "C" int TTI_RemoveAttrCerts(unsigned char* token, uint32_t* length)
{
    // Success leaves both the bytes and the length as they were, so the caller can go on with the
    // same buffer.
    return token == nullptr || length == nullptr ? TTI_INVALID_PARAMETER : TTI_OK;
}
