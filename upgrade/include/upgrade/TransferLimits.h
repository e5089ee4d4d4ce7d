// How much one exchange with the update service may cost: how long it may
// wait and how many bytes its answer and the archive in it may hold. The
// defaults hold any real answer of the service, the whole program's files in
// one archive included.
#pragma once

#include <cstdint>

struct TransferLimits {
    // Milliseconds until the connection stands, without a byte moving, and
    // for the whole exchange from its start to the last byte.
    long connectMs = 60000;
    long stallMs = 30000;
    long exchangeMs = 30 * 60 * 1000;
    // Bytes of the answer's body, of one file of an archive, and of all the
    // files of an archive together.
    uint64_t answerBytes = uint64_t{256} << 20;
    uint64_t entryBytes = uint64_t{256} << 20;
    uint64_t archiveBytes = uint64_t{1} << 30;
};
