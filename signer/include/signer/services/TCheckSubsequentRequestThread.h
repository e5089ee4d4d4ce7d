// The watcher of follow-up requests: for the user's certificates that will
// soon expire it asks the authority's "getcertinfo" scripts (once for the
// qualified, once for the other certificates) whether a follow-up request
// exists and what became of it; when a lookup fails it notes the card's key
// containers whose names carry a creation date, the trace of a request not
// yet answered. The engine then asks for the states of one certificate.
//
// The lists and the phase live in a Work object shared with the running
// thread; the owner reads them only after the thread has ended (phase 4 is
// written last).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "signer/TCertInfo.h"
#include "signer/services/TCertEngineServices.h"
#include "signer/services/TNextCertInfo.h"
#include "signer/services/TThread.h"

// A key container found on the card after a failed lookup.
struct TPendingContainer {
    int32_t qualified = 0;
    uint64_t creationTime = 0; // FILETIME
    std::string containerName;
};

class TCheckSubsequentRequestThread : public TThread {
public:
    enum Phase : int32_t { kCleared = 0, kStarted = 1, kAsking = 2, kListing = 3, kDone = 4 };

    class Work {
    public:
        void Run();

        std::string qcUrl;
        std::string scUrl;
        std::string providerName;
        std::shared_ptr<TCertEngineServices> engine;
        std::vector<TCertInfo> certificates;
        std::vector<TNextCertInfo> nextRequests;
        std::vector<TPendingContainer> pendingContainers;
        std::atomic<int32_t> phase{kCleared};
    };

    explicit TCheckSubsequentRequestThread(std::shared_ptr<TCertEngineServices> engine);
    ~TCheckSubsequentRequestThread() override;

    bool Start(bool suspended) override;
    void SetParameters(const std::string& providerName, const std::string& qcUrl, const std::string& scUrl);
    void SetCertificates(const std::vector<TCertInfo>& certificates);
    void ClearResults();
    int32_t GetPhase() const { return work_->phase.load(); }
    bool HasResults() const;
    // Appends the states that concern `certificate`; true when any were appended.
    bool GetRequestStates(const TCertInfo& certificate, std::vector<TNextCertState>& out) const;

    // One lookup of the PEM texts of the records of one kind (qualified or
    // not); appends the follow-up requests found, their qualified field set
    // to the flag. Nothing to ask counts as success.
    static bool CallWebScript(const std::string& url, int qualified, const std::vector<TCertInfo>& records,
                              std::vector<TNextCertInfo>& out);

    const Work& GetWork() const { return *work_; }

private:
    // The share that the setters may change: a new one while a thread left
    // behind by an earlier time-out still works on the current one.
    Work& OwnWork();

    std::shared_ptr<Work> work_;
};
