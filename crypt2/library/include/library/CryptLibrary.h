// Start and stop of the crypto library, called by the signing library's C
// interface in this order: StartLogging, InitializeLibrary, optionally
// InitializePkcs11; at the end FinalizePkcs11 and FinalizeLibrary.
#pragma once

#include <common/Logger.h>

#include <string>

namespace QelCrypt2Lib {

// Installs the host's table under "QelCrypt2" and makes a new library
// logger ".QelCrypt2", which writes the version line at debug level. The
// first call in the process also installs the QelLog bridge
// "QelCrypt2QelLog" when QelLog has no logger yet, with a level taken from
// the host's answers. With alsoClientLibraries the OCSP, time-stamp and HTTP
// libraries get the table too.
bool StartLogging(const LogCallbacks* table, bool alsoClientLibraries);

// OpenSSL, the "dynamic" engine, the key-store engines, the authority's
// X.509 extension handlers (each must register; one that is installed
// already counts as registered) and the time-stamp library (bit 0 of
// `flags`: OpenSSL's thread set-up). A failure cleans OpenSSL up again,
// names the failed step on the library logger and answers false.
bool InitializeLibrary(unsigned flags);
// Releases the key-store engines and cleans OpenSSL up; false when the
// thread clean-up fails.
bool FinalizeLibrary();

bool InitializePkcs11(const wchar_t* modulePath, const wchar_t* enginePath);
bool FinalizePkcs11();

// "Version:v2.39.3.0,Revision:<revision>,Build date:<date>,Build time:<time>";
// true when the text is not empty.
bool GetVersionInfo(std::wstring& text);

} // namespace QelCrypt2Lib
