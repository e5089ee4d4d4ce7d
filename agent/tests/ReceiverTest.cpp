#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/OutputWait.h"
#include "agent/Receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace QelREVOduroruVodu;

namespace {

std::string Frame(const std::string& text)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(text.size() >> (8 * i) & 0xFF);
    return out + text;
}

std::string Call(int id, const std::string& text)
{
    return Frame("{\"id\":" + std::to_string(id) + ",\"content\":\"" + EncodeBase64(text) + "\"}");
}

const std::string kClose = Frame("{\"type\":\"directive\",\"content\":\"close\"}");

// Records the calls; the call "fail" fails.
class RecordingPerformer : public CallPerformer {
public:
    std::string Perform(const std::string& callText) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back(callText);
        m_changed.notify_all();
        if (callText == "fail")
            throw HostException(10046, "the call failed");
        return "answer to " + callText;
    }
    void WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};

// Frames the receiver sends, collected in a temporary file.
class SentFrames {
public:
    SentFrames()
    {
        m_file = std::tmpfile();
        SetFrameOutput(fileno(m_file));
    }
    ~SentFrames()
    {
        SetFrameOutput(STDOUT_FILENO);
        std::fclose(m_file);
    }
    std::vector<nlohmann::json> Read()
    {
        std::fflush(m_file);
        std::vector<nlohmann::json> out;
        const int fd = fileno(m_file);
        const off_t size = lseek(fd, 0, SEEK_END);
        std::string all(static_cast<size_t>(size), '\0');
        EXPECT_EQ(pread(fd, &all[0], all.size(), 0), size);
        MemorySource source(all.data(), all.size());
        for (;;) {
            try {
                out.push_back(nlohmann::json::parse(ReadFrame(source, 1u << 24)));
            } catch (const HostException&) {
                break;
            }
        }
        return out;
    }

private:
    FILE* m_file;
};

void RunLoop(const std::string& input, CallPerformer& performer, const std::string& browserId = "")
{
    MemorySource source(input.data(), input.size());
    Receiver receiver(performer, source, 1u << 24, browserId);
    receiver.Start();
}

} // namespace

JsonMessage QueuedCall(int id, const std::string& text)
{
    JsonMessage m;
    m.id = std::to_string(id);
    m.content = EncodeBase64(text);
    return m;
}

TEST(Worker, OneWakeUpPerformsEveryQueuedCallInOrder)
{
    SentFrames sent;
    RecordingPerformer performer;
    MemorySource none(nullptr, 0);
    Receiver receiver(performer, none, 1u << 24, "");
    MessageQueue queue;
    for (int i = 1; i <= 3; ++i) {
        queue.Push(QueuedCall(i, "call " + std::to_string(i)));
        queue.Signal(); // the second and third signal are lost
    }
    std::thread worker([&] { CallWorkerThread(queue, receiver); });
    performer.WaitFor(3);
    queue.SetStop();
    queue.Signal();
    worker.join();
    EXPECT_EQ(performer.Calls(), (std::vector<std::string>{"call 1", "call 2", "call 3"}));
    const std::vector<nlohmann::json> frames = sent.Read();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i]["id"], i + 1);
        EXPECT_EQ(DecodeBase64(frames[i]["content"]), "answer to call " + std::to_string(i + 1));
    }
}

TEST(Worker, StopBeforeWakingLeavesQueuedCallsUnperformed)
{
    SentFrames sent;
    RecordingPerformer performer;
    MemorySource none(nullptr, 0);
    Receiver receiver(performer, none, 1u << 24, "");
    MessageQueue queue;
    queue.Push(QueuedCall(1, "never"));
    queue.Signal();
    queue.SetStop();
    queue.Signal();
    std::thread worker([&] { CallWorkerThread(queue, receiver); });
    worker.join();
    EXPECT_TRUE(performer.Calls().empty());
    EXPECT_TRUE(sent.Read().empty());
}

TEST(Receiver, CloseEndsTheLoopWithoutError)
{
    SentFrames sent;
    RecordingPerformer performer;
    EXPECT_NO_THROW(RunLoop(kClose + Call(1, "after close"), performer));
    EXPECT_TRUE(performer.Calls().empty());
}

TEST(Receiver, AFailedCallAsksForTheExtensionAndTheNextMessageEndsWithItsError)
{
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    SetFrameOutput(output[1]);
    RecordingPerformer performer;
    const std::string call = Call(5, "fail");
    ASSERT_EQ(write(input[1], call.data(), call.size()), static_cast<ssize_t>(call.size()));
    int code = 0;
    std::thread loop([&] {
        FdSource source(input[0]);
        Receiver receiver(performer, source, 1u << 24, "");
        try {
            receiver.Start();
        } catch (const HostException& e) {
            code = e.GetCode();
        }
    });
    FdSource sent(output[0]);
    EXPECT_EQ(ReadFrame(sent, 1000), "{\"type\":\"directive\",\"content\":\"extensionID\"}");
    const std::string answer = Frame("{\"type\":\"directive\",\"content\":{\"extensionID\":\"x\"}}");
    ASSERT_EQ(write(input[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    loop.join();
    SetFrameOutput(STDOUT_FILENO);
    EXPECT_EQ(code, 10046);
    for (int fd : {input[0], input[1], output[0], output[1]})
        close(fd);
}

TEST(Receiver, StoredFailureIsRaisedAtTheNextMessage)
{
    MessageQueue queue;
    queue.StoreFailure(HostException(10046, "stored"));
    try {
        queue.RaiseStoredFailure();
        FAIL();
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10046);
        EXPECT_EQ(e.GetDetail(), "stored");
    }
    EXPECT_NO_THROW(queue.RaiseStoredFailure()); // raised once only
}

TEST(Receiver, ChunksAndConfirms)
{
    EXPECT_EQ(BuildResponseChunk("7", 2, 1, "QUJD"),
              "{\"id\":7,\"type\":\"response\",\"length\":2,\"number\":1,\"content\":\"QUJD\"}");
    SentFrames sent;
    RecordingPerformer performer;
    MemorySource none(nullptr, 0);
    Receiver receiver(performer, none, 1u << 24, "");
    JsonMessage call;
    call.id = "7";
    call.content = EncodeBase64(std::string(749628, 'z'));
    receiver.ProcessCall(call);
    JsonMessage confirm;
    confirm.type = "confirm";
    confirm.id = "7";
    confirm.number = 2; // wrong: chunk 1 again
    confirm.length = 2;
    receiver.ProcessConfirm(confirm);
    confirm.number = 1;
    receiver.ProcessConfirm(confirm);
    confirm.number = 2;
    receiver.ProcessConfirm(confirm); // last: nothing more
    receiver.ProcessConfirm(confirm); // nothing pending: ignored
    confirm.number = 3;
    EXPECT_THROW(receiver.ProcessConfirm(confirm), HostException);
    const std::vector<nlohmann::json> frames = sent.Read();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0]["number"], 1);
    EXPECT_EQ(frames[2]["number"], 2);
    EXPECT_EQ(frames[0]["content"].get<std::string>().size(), kChunkSize);
    EXPECT_EQ(DecodeBase64(frames[0]["content"].get<std::string>() + frames[2]["content"].get<std::string>()),
              "answer to " + std::string(749628, 'z'));
}

TEST(Receiver, AnnouncedExtensionMustBeTheBrowsers)
{
    SentFrames sent;
    RecordingPerformer performer;
    MemorySource none(nullptr, 0);
    Receiver receiver(performer, none, 1u << 24, "abc");
    receiver.ProcessDirective("{\"extensionID\":\"abc\"}");
    EXPECT_EQ(receiver.GetExtensionId(), "abc");
    receiver.ProcessDirective("{\"extensionID\":\"\"}"); // empty: kept
    EXPECT_EQ(receiver.GetExtensionId(), "abc");
    try {
        receiver.ProcessDirective("{\"extensionID\":\"other\"}");
        FAIL();
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10030);
    }
    EXPECT_EQ(receiver.GetExtensionId(), "abc");
}

TEST(Output, AWriterWaitingForAReaderGivesUpOnceTheEndBegins)
{
    std::signal(SIGPIPE, SIG_IGN);
    for (const bool byHangUp : {false, true}) {
        int output[2];
        int input[2];
        ASSERT_EQ(pipe(output), 0);
        ASSERT_EQ(pipe(input), 0);
        SetFrameOutput(output[1]);
        WatchInputForHangUp(input[0]);
        std::promise<std::string> failed;
        std::future<std::string> failure = failed.get_future();
        std::thread writer([&] {
            try {
                SendStdoutMessage(std::string(1 << 20, 'x')); // more than the pipe holds
                failed.set_value("written");
            } catch (const HostException& e) {
                failed.set_value(std::to_string(e.GetCode()) + " " + e.GetDetail());
            }
        });
        if (byHangUp)
            close(input[1]); // the caller closes the agent's input
        else
            LimitOutputWait(std::chrono::milliseconds(100));
        const bool ended = failure.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!ended) {
            close(output[0]); // let the writer go, to fail here rather than hang
            output[0] = -1;
        }
        writer.join();
        EXPECT_TRUE(ended) << "hang-up: " << byHangUp;
        if (ended) {
            EXPECT_EQ(failure.get(), "10003 SendStdoutMessage(): unable to write to STDOUT: the reader takes no more");
        }
        WatchInputForHangUp(-1);
        SetFrameOutput(STDOUT_FILENO);
        for (int fd : {output[0], output[1], input[0], byHangUp ? -1 : input[1]})
            if (fd >= 0)
                close(fd);
    }
}
