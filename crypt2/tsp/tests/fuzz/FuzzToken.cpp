// Time-stamp tokens as the crypto library decodes them.
#include <tsp/TspException.h>
#include <tsp/TspTimeStamp.h>

#include <cstddef>
#include <cstdint>

// Decodes the input as a time-stamp token, then queries and exports it; a TspException is an
// accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QelTsp2Lib::TspTimeStamp stamp;
    try {
        stamp.Decode(data, size);
        // Reached only if Decode did not throw; the results are discarded.
        stamp.GetSerialNumberHex();
        stamp.GetNonceHex();
        stamp.GetTsaCertificate();
        stamp.Export(true);
    } catch (const QelTsp2Lib::TspException&) {
    }
    return 0;
}
