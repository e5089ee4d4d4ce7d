// A FIFO made under the name of a file a program reads: a reader that opens
// or reads it blocking waits for a writer forever. Finishes() runs the
// reading call on a thread of its own with a deadline; past it, the trap
// opens the FIFO for writing and closes it again, so that the blocked
// reader sees an empty file and its thread ends.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace TestSupport {

class FifoTrap {
public:
    explicit FifoTrap(std::string path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0600) == 0; }
    ~FifoTrap() { unlink(path_.c_str()); }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool Made() const { return made_; }

    // True when `call` ended within the deadline.
    bool Finishes(std::function<void()> call, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        std::thread([call = std::move(call), done] {
            call();
            done->set_value();
        }).detach();
        if (ended.wait_for(deadline) == std::future_status::ready)
            return true;
        // Release the reader (which may use what the caller lent it).
        for (int attempt = 0; attempt < 50; ++attempt) {
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            if (ended.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready)
                break;
        }
        return false;
    }

private:
    std::string path_;
    bool made_ = false;
};

} // namespace TestSupport
