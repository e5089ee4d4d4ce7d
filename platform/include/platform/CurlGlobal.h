// libcurl's start for every client of ours. libcurl keeps copies of user
// names, passwords and the header lines that carry them in memory of its
// own and gives it back unwiped; this start hands it allocation functions
// that overwrite every block before it is freed. It takes effect only when
// it is the first start of libcurl in the process: call it before any other
// curl function (a later call only counts once more).
#pragma once

namespace qelwin {

void CurlGlobalInit();

} // namespace qelwin
