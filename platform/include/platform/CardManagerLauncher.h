// Starting the card manager from the drivers' dialogs ("RunTarnelMgr").
#pragma once

#include <string>

namespace qelwin {

// The folder the card manager's package was installed to, as its installer
// recorded it; empty when the card manager is not installed.
std::string GetTarnelMgrInstallLocation();

// Starts "TarnelMgr" from its install folder without waiting for it: with
// the arguments --CertDelWizard and the reader name when a reader is given
// (the program opens its certificate-removal wizard for that reader), else
// without arguments. Only an absolute install folder counts: the program is
// never looked for in the current folder or through a shell. False when it
// cannot be started; nothing is raised.
bool StartCertDelWizard(const std::string& readerName);

} // namespace qelwin
