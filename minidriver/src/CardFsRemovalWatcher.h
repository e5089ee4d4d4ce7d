// Keeps the newest file system of every reader in which one was made alive
// until the card leaves that reader, watching the readers with the PC/SC
// status-change wait on a thread of its own. One per process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/WinSCardTypes.h"

namespace TarnelMinidriver {

class VirtualFileSystem;

class CardFsRemovalWatcher {
public:
    // Establishes the watcher's PC/SC context; a failure is logged and the
    // thread establishes one later (loading never fails on it).
    CardFsRemovalWatcher();
    ~CardFsRemovalWatcher();
    CardFsRemovalWatcher(const CardFsRemovalWatcher&) = delete;
    CardFsRemovalWatcher& operator=(const CardFsRemovalWatcher&) = delete;

    // Starts the thread when needed and hands it the reader's file system.
    void Add(const std::string& readerName, std::shared_ptr<VirtualFileSystem> fileSystem);
    // Ends the thread; releases the PC/SC context unless the process is ending.
    void Stop(bool processEnding);

    bool ThreadStarted();

private:
    void Wake();
    void Run();
    bool EstablishContext();

    std::vector<std::pair<std::string, std::shared_ptr<VirtualFileSystem>>> pending_;
    std::recursive_mutex lock_;
    std::condition_variable_any wakeUp_;
    std::atomic<bool> stop_{false};
    std::atomic<qelwin::SCARDCONTEXT> context_{0};
    std::thread thread_;
    bool threadStarted_ = false;
};

// The process-wide watcher, made at load and never destroyed by the
// process's exit (the module's detach stops it).
CardFsRemovalWatcher& TheCardFsRemovalWatcher();
// Deletes it (module unload).
void DestroyCardFsRemovalWatcher();

} // namespace TarnelMinidriver
