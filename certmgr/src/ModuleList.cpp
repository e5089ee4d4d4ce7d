#include "certmgr/ModuleList.h"

#include <map>
#include <memory>

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"

namespace QelCertMgrc {

ModuleList::~ModuleList()
{
    readers_.clear();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        try {
            (*it)->Finalize();
        } catch (...) {
            // Teardown goes on with the next module.
        }
        delete *it;
    }
}

void ModuleList::LoadModule(const std::wstring& fileName)
{
    std::unique_ptr<PKCS11Module> module(new PKCS11Module(fileName));
    module->Initialize();
    modules_.push_back(module.release());
}

unsigned ModuleList::FindModule(const std::wstring& fileName) const
{
    for (size_t i = 0; i < modules_.size(); ++i) {
        if (modules_[i]->GetLibrary().GetFileName() == fileName)
            return static_cast<unsigned>(i);
    }
    throw Exceptions::InvalidArgument(0, std::wstring(), 0, L"filename");
}

void ModuleList::UnloadModule(unsigned index)
{
    if (index >= modules_.size())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    readers_.clear();
    std::unique_ptr<PKCS11Module> module(modules_[index]);
    modules_.erase(modules_.begin() + index);
    try {
        module->Finalize();
    } catch (...) {
        // The module goes all the same; a failed finalisation cannot be
        // repaired by keeping it.
    }
}

qelstd::QelVector<Reader*>& ModuleList::GetReaders(bool refresh, bool invalidateCache)
{
    if (!refresh)
        return readers_;
    readers_.clear();

    struct Entry {
        bool noCard;
        Reader* reader;
    };
    std::map<std::wstring, Entry> byDescription; // code-unit order
    qelstd::QelVector<Reader*> merged;
    for (PKCS11Module* module : modules_) {
        for (Reader* reader : module->GetReaders(true, invalidateCache)) {
            std::wstring key = reader->GetSlotInfo().description;
            auto found = byDescription.find(key);
            if (reader->IsCardPresent()) {
                merged.push_back(reader);
                if (found == byDescription.end() || found->second.noCard)
                    byDescription[key] = Entry{false, reader};
            } else if (found == byDescription.end()) {
                byDescription.emplace(key, Entry{true, reader});
            }
        }
    }
    for (const auto& entry : byDescription) {
        if (entry.second.noCard)
            merged.push_back(entry.second.reader);
    }
    readers_.swap(merged);
    return readers_;
}

} // namespace QelCertMgrc
