// TSA replies as read by the time-stamp client.
#include <tsp/TimeStampResponse.h>
#include <tsp/TspException.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QelTsp2Lib::TimeStampResponse response;
    try {
        response.Parse(std::vector<unsigned char>(data, data + size));
    } catch (const QelTsp2Lib::TspException&) {
    }
    return 0;
}
