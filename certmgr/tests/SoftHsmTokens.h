// softhsm2 tokens of a test program. The support's folder lives as long as
// the program: a suite that makes tokens takes them away when it ends, so
// that the next suite starts with none; the folder goes when the program
// ends.
#pragma once

#include <string>

namespace QelCertMgrc {
class ModuleList;
class Reader;
} // namespace QelCertMgrc

namespace SoftHsmTokens {

void RemoveAll();

// A new token labelled after the running test (its label out), the module
// at that path loaded into the list, and the reader of the token; null
// when the module does not show it.
QelCertMgrc::Reader* TestToken(QelCertMgrc::ModuleList& modules, const char* module, std::string& label);

} // namespace SoftHsmTokens
