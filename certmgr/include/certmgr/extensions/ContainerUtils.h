// The key containers of a card: which container an object belongs to, its
// name, creation time and identifier, and its deletion.
#pragma once

#include <cstdint>
#include <string>

namespace QelCertMgrc {

class Card;
class Object;

namespace Extensions {

class ContainerUtils {
public:
    // Implementations are extensions of a card.
    using TargetType = Card;

    // The utilities that issued it and their record of the container;
    // valid while the card's container records are not read again.
    struct ContainerHandle {
        ContainerUtils* utils = nullptr;
        void* record = nullptr;
    };

    virtual ~ContainerUtils() = default;
    virtual std::wstring GetName(const ContainerHandle& container) = 0;
    // Seconds since 1970.
    virtual int64_t GetCreationTime(const ContainerHandle& container) = 0;
    virtual uint32_t GetId(const ContainerHandle& container) = 0;
    // The container with everything in it.
    virtual void DeleteContainer(const ContainerHandle& container) = 0;
    // The container of a certificate or public key; ContainerNotFound when
    // it is in none.
    virtual ContainerHandle GetContainerForObject(const Object& object) = 0;
};

} // namespace Extensions
} // namespace QelCertMgrc
