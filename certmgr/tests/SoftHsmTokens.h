// softhsm2 tokens of a test program. The support's folder lives as long as
// the program: a suite that makes tokens takes them away when it ends, so
// that the next suite starts with none; the folder goes when the program
// ends.
#pragma once

namespace SoftHsmTokens {

void RemoveAll();

} // namespace SoftHsmTokens
