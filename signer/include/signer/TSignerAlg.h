// One row of the engine's algorithm table: the engine's own id (0x8000 +
// hash type, 0x6000 + cipher type), the CryptoAPI algorithm id, its name
// and OID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSignerAlg {
    int32_t engineId;
    uint32_t algId;
    std::string name;
    std::string oid;

    // The 13 rows in their fixed order.
    static std::vector<TSignerAlg> Table();
};
