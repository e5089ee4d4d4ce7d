// The key containers of the maker's card through its card core: the
// container of an object or file, deletion of one container, of a token
// object's container through the module, and the clean-up of the empty
// containers when a card is loaded.
#pragma once

#include "certmgr/Card.h"
#include "certmgr/Pkcs11.h"
#include "certmgr/extensions/ContainerUtils.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/FileStorage.h"
#include "certmgr/extensions/starcos/TarnelBase.h"

namespace Tarnel {
namespace Core {
class CardContainerRecord;
}
} // namespace Tarnel

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class ContainerUtils : public Extensions::ContainerUtils, public Extension<Card> {
public:
    using TargetType = Card;
    using DeleteContainerFn = CK_RV (*)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE);

    // InvalidArgument "Reader Is not managed using TarnelCore" without the
    // card core; FuncLoadFailed without the module's C_DeleteContainer.
    explicit ContainerUtils(Card* card);
    ~ContainerUtils() override;

    std::wstring GetName(const ContainerHandle& container) override;
    // The record's DDMMYYYYhhmmss read as local wall-clock time.
    int64_t GetCreationTime(const ContainerHandle& container) override;
    uint32_t GetId(const ContainerHandle& container) override;
    // Under the user PIN.
    void DeleteContainer(const ContainerHandle& container) override;
    ContainerHandle GetContainerForObject(const Object& object) override;

    ContainerHandle GetContainerForFile(const FileStorage::FileHandle& file);
    // Deletes every empty container but the reserved 0x100 to 0x102; the
    // number deleted. Containers that hold anything stay.
    uint32_t DeleteContainers();
    // Through the module, which finds the object's container.
    void DeleteObjectContainer(const Object* object);

    // DDMMYYYYhhmmss as local wall-clock time, in seconds since 1970.
    static int64_t LocalTimeOf(const char* digits);

private:
    Tarnel::Core::CardContainerRecord* Record(Tarnel::Core::ReaderCardPair* pair, const ContainerHandle& container);
    LockedPair FetchPair();

    DeleteContainerFn deleteContainer_ = nullptr;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
