// A user-scope PC/SC context of its own for one piece of work, through the
// process-wide PC/SC interface, and the reader names it sees.
#pragma once

#include <string>
#include <vector>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class ScopedSCardContext {
public:
    ScopedSCardContext();
    ~ScopedSCardContext();
    ScopedSCardContext(const ScopedSCardContext&) = delete;
    ScopedSCardContext& operator=(const ScopedSCardContext&) = delete;

    // 0 when the context could not be established.
    SCARDCONTEXT Get() const { return context_; }

    // The names of all readers in PC/SC's order; false when the listing
    // fails. No reader at all is an empty list and true.
    bool ListReaderNames(std::vector<std::string>& names) const;

private:
    SCARDCONTEXT context_ = 0;
};

} // namespace Core
} // namespace Tarnel
