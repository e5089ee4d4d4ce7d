// Fuzz target of the QELSIG1 reader and the CA-list payload parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CACertStorage.h"
#include "core/QelSig1File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tarnel::Core;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pems;
    // The payload parser and Verify run here only on input that Split accepts.
    if (const auto parts = QelSig1File::Split(bytes)) {
        CACertStorage::ParsePayload(parts->payload, pems);
        QelSig1Signer signer{QelSig1File::PadName("CA QEL 2019"), std::string(40, '0'), std::string()};
        std::string payload;
        (void)QelSig1File::Verify(bytes, signer, payload);
    }
    // The raw input goes to the payload parser as well, so it is reached even when Split finds no
    // container. PemToDer sees the entries only after Ok.
    if (CACertStorage::ParsePayload(bytes, pems) == CACertStorage::PayloadCheck::Ok)
        for (const std::string& pem : pems)
            (void)CACertStorage::PemToDer(pem);
    return 0;
}
