// A PKCS#11 module loaded once per copy of the stand-ins and kept started
// until that copy goes.
#pragma once

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>

#include "platform/ProcessEnd.h"

namespace qelwin {

// One loaded module, shared by every provider handle of this copy of the
// stand-ins. Each deliverable links its own copy, so a process may hold
// several (a host with its own CryptoAPI beside libQelSigner.so): every copy
// loads the module as one of p11-kit's managed modules, which initialise the
// module once for the process and finalise it only when the last of them
// finalises; a module the host started itself before is never finalised by
// them. A copy keeps the module started from its first use until the copy
// is unloaded: the end of a context or a key storage handle leaves it alone,
// since a host that loaded the same module itself (whose C_Initialize then
// answered CKR_CRYPTOKI_ALREADY_INITIALIZED) keeps using it. When the
// process ends the module is not called again at all (ProcessEnd.h).
class Pkcs11Library {
public:
    // The copy's module of that file, loaded and started at the first call;
    // null when it cannot be loaded or started.
    static std::shared_ptr<Pkcs11Library> Load(const std::string& path);
    ~Pkcs11Library();
    Pkcs11Library(const Pkcs11Library&) = delete;
    Pkcs11Library& operator=(const Pkcs11Library&) = delete;

    // One call of the module's functions, for the length of the expression
    // that makes it (`(*library)->C_Login(...)`). While the process ends it
    // is answered CKR_CRYPTOKI_NOT_INITIALIZED without reaching the module.
    class Call {
    public:
        explicit Call(CK_FUNCTION_LIST_PTR functions) : m_functions(functions) {}
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        CK_FUNCTION_LIST_PTR operator->() const;

    private:
        ModuleCall m_call;
        CK_FUNCTION_LIST_PTR m_functions;
    };
    Call operator->() const { return Call(m_functions); }

private:
    Pkcs11Library(CK_FUNCTION_LIST_PTR functions, bool finalize) : m_functions(functions), m_finalize(finalize) {}

    CK_FUNCTION_LIST_PTR m_functions;
    // This copy's C_Initialize started the module.
    bool m_finalize;
};

using LibraryPtr = std::shared_ptr<Pkcs11Library>;

} // namespace qelwin
