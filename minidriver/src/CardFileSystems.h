// The process-wide map from card ID to that card's file system (weak
// references), with its recursive lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace TarnelMinidriver {

class VirtualFileSystem;

struct CardFileSystems {
    std::recursive_mutex lock;
    std::unordered_map<std::string, std::weak_ptr<VirtualFileSystem>> byCardId;
};

CardFileSystems& TheCardFileSystems();

} // namespace TarnelMinidriver
