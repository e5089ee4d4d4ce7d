// The modules loaded by the program and the readers of all of them merged
// into one list for the user.
#pragma once

#include <string>

#include "common/QelContainers.h"

namespace QelCertMgrc {

class PKCS11Module;
class Reader;

class ModuleList {
public:
    ModuleList() = default;
    // Finalises and deletes the modules, last first.
    ~ModuleList();
    ModuleList(const ModuleList&) = delete;
    ModuleList& operator=(const ModuleList&) = delete;

    // Loads, initialises and appends a module; a module that fails either
    // step is not kept.
    void LoadModule(const std::wstring& fileName);
    // Index of the first module loaded from exactly this file name
    // (InvalidArgument "filename" when none).
    unsigned FindModule(const std::wstring& fileName) const;
    // Finalises, deletes and removes the module at that index; the merged
    // reader list is emptied, as its readers may be the module's.
    void UnloadModule(unsigned index);
    qelstd::QelVector<PKCS11Module*>& GetModules() { return modules_; }

    // With refresh: every reader that holds a card, in module and slot
    // order, then one card-less reader per slot description that no reader
    // with a card has, in description order. A failed refresh leaves the
    // list empty.
    qelstd::QelVector<Reader*>& GetReaders(bool refresh, bool invalidateCache);

private:
    qelstd::QelVector<PKCS11Module*> modules_;
    qelstd::QelVector<Reader*> readers_;
};

} // namespace QelCertMgrc
