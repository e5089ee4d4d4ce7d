// The descriptions of the authority's HTTP client error codes 101 to 138,
// shared by every build of the client; each build names its own codes above.
#pragma once

namespace qelstd {

// Null outside 101..138.
const wchar_t* HttpErrorText(int code);

} // namespace qelstd
