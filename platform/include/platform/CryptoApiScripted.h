// A CSP of the tests' own in our CryptoAPI stand-in. The maker's card CSP
// ("TarnelCSP") has no Linux peer: its vendor provider and key parameters,
// its version and its vendor deletion flags are answered by a script that a
// test installs under the CSP's name. Its containers are those of the key
// folder (platform/CryptoApiProvider.h), and a context that names none is
// one of the card without a container; what the script does not answer
// behaves as on the software providers.
#pragma once

#include <string>

#include "platform/CryptoApiTypes.h"

namespace qelwin {

class ScriptedCsp {
public:
    virtual ~ScriptedCsp() = default;
    // Every acquisition, before the container is looked at: the container
    // as asked (UTF-8, empty for none) and the flags. False fails it with
    // the last error the script set. An acquisition with a vendor deletion
    // flag (0x04000000, 0x08000000) ends here: no handle, the script's answer.
    // A container of one reader ("\\.\<reader>\<container>") is opened by
    // its container part once the script has taken it.
    virtual bool Acquire(const std::string& container, DWORD flags) = 0;
    // PP_VERSION.
    virtual DWORD Version() const = 0;
    // Provider and key parameters the software providers do not know; the
    // default answer is NTE_BAD_TYPE.
    virtual BOOL GetProvParam(DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
    virtual BOOL SetProvParam(DWORD param, const BYTE* data, DWORD flags);
    virtual BOOL GetKeyParam(const std::string& container, DWORD param, BYTE* data, DWORD* dataLength);
    virtual BOOL SetKeyParam(const std::string& container, DWORD param, const BYTE* data);
    // False: CryptDuplicateKey answers ERROR_CALL_NOT_IMPLEMENTED.
    virtual bool DuplicatesKeys() const { return true; }
};

// Serves `name` of `type` through `csp` while installed (not owned); a null
// `csp` removes it. Tests install it before the first acquisition.
void InstallScriptedCsp(const char* name, DWORD type, ScriptedCsp* csp);

} // namespace qelwin
