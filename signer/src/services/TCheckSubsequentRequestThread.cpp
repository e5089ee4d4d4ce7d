#include "signer/services/TCheckSubsequentRequestThread.h"

#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/services/CertificateForGettingInfoAnsw.h"
#include "signer/services/CertificateForGettingInfoReq.h"
#include "signer/services/XmlScriptCall.h"

namespace {

bool Issued(const TNextCertInfo& next)
{
    return !next.requestId.empty() && next.requestState == "cert_issued";
}

bool InProcess(const TNextCertInfo& next)
{
    return !next.requestId.empty() && next.requestState == "in_process";
}

bool IssuedAndValid(const TNextCertInfo& next)
{
    return Issued(next) && next.certificateState == "valid" && !next.serialNumber.empty();
}

bool Usable(const TNextCertInfo& next)
{
    if (next.requestId.empty() || next.requestState == "rejected")
        return false;
    return !Issued(next) || (IssuedAndValid(next) && !next.userId.empty());
}

bool Concerns(const TNextCertInfo& next, const TCertInfo& certificate)
{
    return certificate.IsQualified() == (next.qualified != 0) && !certificate.userId.empty() &&
           certificate.userId == next.userId;
}

} // namespace

TCheckSubsequentRequestThread::TCheckSubsequentRequestThread(std::shared_ptr<TCertEngineServices> engine)
    : TThread(u"TCheckSubsequentRequestThread"), work_(std::make_shared<Work>())
{
    work_->engine = std::move(engine);
}

TCheckSubsequentRequestThread::~TCheckSubsequentRequestThread() = default;

bool TCheckSubsequentRequestThread::Start(bool suspended)
{
    return Create(suspended, [work = work_] { work->Run(); });
}

TCheckSubsequentRequestThread::Work& TCheckSubsequentRequestThread::OwnWork()
{
    if (IsRunning()) {
        // A thread that the owner stopped waiting for still works on its
        // share: the next check gets a share of its own.
        auto next = std::make_shared<Work>();
        next->qcUrl = work_->qcUrl;
        next->scUrl = work_->scUrl;
        next->providerName = work_->providerName;
        next->engine = work_->engine;
        next->certificates = work_->certificates;
        work_ = next;
    }
    return *work_;
}

void TCheckSubsequentRequestThread::SetParameters(const std::string& providerName, const std::string& qcUrl,
                                                  const std::string& scUrl)
{
    Work& work = OwnWork();
    work.providerName = providerName;
    work.qcUrl = qcUrl;
    work.scUrl = scUrl;
}

void TCheckSubsequentRequestThread::SetCertificates(const std::vector<TCertInfo>& certificates)
{
    OwnWork().certificates = certificates;
}

void TCheckSubsequentRequestThread::ClearResults()
{
    Work& work = OwnWork();
    work.certificates.clear();
    work.nextRequests.clear();
    work.pendingContainers.clear();
    work.phase = kCleared;
}

bool TCheckSubsequentRequestThread::HasResults() const
{
    if (work_->phase.load() != kDone)
        return false;
    return !work_->nextRequests.empty() || !work_->pendingContainers.empty();
}

bool TCheckSubsequentRequestThread::GetRequestStates(const TCertInfo& certificate,
                                                     std::vector<TNextCertState>& out) const
{
    if (!HasResults())
        return false;
    const size_t before = out.size();
    for (const TNextCertInfo& next : work_->nextRequests) {
        if (!Usable(next) || !Concerns(next, certificate))
            continue;
        TNextCertState state;
        state.requestId = next.requestId;
        state.inProcess = InProcess(next) ? 1 : 0;
        state.serialNumber = next.serialNumber;
        state.certIssued = Issued(next) ? 1 : 0;
        state.issuedAndValid = IssuedAndValid(next) ? 1 : 0;
        state.notAfter = next.notAfter;
        state.userId = next.userId;
        out.push_back(state);
    }
    const bool qualified = certificate.IsQualified();
    for (const TPendingContainer& pending : work_->pendingContainers) {
        if ((pending.qualified != 0) != qualified)
            continue;
        TNextCertState state;
        state.fromCard = 1;
        state.containerTime = pending.creationTime;
        state.containerName = pending.containerName;
        out.push_back(state);
    }
    return out.size() != before;
}

void TCheckSubsequentRequestThread::Work::Run()
{
    nextRequests.clear();
    pendingContainers.clear();
    phase = kStarted;
    if (certificates.empty()) {
        TLog::Write(4, "TCheckSubsequentRequestThread():Run(): store is empty");
        phase = kDone;
        return;
    }
    std::vector<TCertInfo> records;
    if (engine)
        engine->SelectNewestPerHolder(certificates, records);
    phase = kAsking;
    const bool qualifiedFailed = !CallWebScript(qcUrl, 1, records, nextRequests);
    const bool otherFailed = !CallWebScript(scUrl, 0, records, nextRequests);
    if ((qualifiedFailed || otherFailed) && engine) {
        phase = kListing;
        std::vector<TCertInfo> cardCertificates;
        std::vector<TCertInfo> keys;
        engine->EnumCertsAndKeys(providerName, cardCertificates, keys);
        for (const TCertInfo& key : keys) {
            uint64_t created = 0;
            if (!key.HasKeyProvInfo() || !engine->ContainerNameToFileTime(key.key.containerName, created))
                continue;
            if (qualifiedFailed)
                pendingContainers.push_back({1, created, key.key.containerName});
            if (otherFailed)
                pendingContainers.push_back({0, created, key.key.containerName});
        }
    }
    phase = kDone;
}

bool TCheckSubsequentRequestThread::CallWebScript(const std::string& url, int qualified,
                                                  const std::vector<TCertInfo>& records,
                                                  std::vector<TNextCertInfo>& out)
{
    if (url.empty())
        return false;
    std::vector<std::string> texts;
    for (const TCertInfo& record : records)
        if (record.IsQualified() == (qualified != 0))
            texts.push_back(record.pem);
    if (texts.empty())
        return true;
    CertificateForGettingInfoReq request;
    if (request.BuildRequest(texts) != 0) {
        TLog::Write(1, "CallWebScript():BuildRequest(): %s", request.GetErrorText().c_str());
        return false;
    }
    std::vector<uint8_t> answerBody;
    if (!PostXmlRequest(url, request, answerBody))
        return false;
    CertificateForGettingInfoAnsw answer;
    std::vector<TNextCertInfo> found;
    const int result = answer.ProcessAnswer(answerBody, found);
    if (result != 0) {
        LogAnswerError(result, answer.Info());
        return false;
    }
    for (TNextCertInfo& next : found) {
        next.qualified = qualified;
        out.push_back(std::move(next));
    }
    return true;
}
