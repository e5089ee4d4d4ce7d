#include "certmgr/extensions/FileStorage.h"

#include "certmgr/Object.h"

namespace QelCertMgrc {
namespace Extensions {

DataObject* FileStorage::GetRecFromHandle(void* record)
{
    auto* data = dynamic_cast<DataObject*>(static_cast<Object*>(record));
    if (!data)
        throw Exceptions::InvalidArgument(0, L"Unexpected object type in FileStorage::GetRecFromHandle()");
    return data;
}

} // namespace Extensions
} // namespace QelCertMgrc
