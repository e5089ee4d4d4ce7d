// An in-process IWinSCard whose answers a test scripts: results of
// SCardBeginTransaction / SCardStatus / SCardReconnect in order, optional
// blocking of SCardBeginTransaction until released, and a call log.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <algorithm>
#include <chrono>
#include <vector>

#include "core/IWinSCard.h"
#include "platform/WinError.h"

namespace pcsctest {

using namespace Tarnel::Core;

// Stands in for the smart card service, so a test can hold a pool worker inside a call, look at
// what was logged and then let it go on. A test fills the public fields first, starts the code
// under test, uses WaitFor to see that a call arrived, and releases it. One mutex guards the log,
// the two block flags and the count of waiting calls, and one condition variable wakes both the
// waiting calls and the destructor. Calls without a script entry answer with fixed results.
class ScriptedWinSCard : public IWinSCard {
public:
    // Calls still running on pool workers finish before the object goes.
    ~ScriptedWinSCard() override
    {
        // Both flags are cleared before the wait, because a call still held by one of them would
        // never bring m_active down to 0. A waiting call gives up the mutex only after it has
        // taken its result, so the members are still there for it.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_blocked = false;
        m_blockReconnect = false;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_active == 0; });
    }
    // Each call takes one entry from the front, and a used-up script answers 0 again: {5, 0} gives
    // 5, then 0, then 0 for good. Filling takes no lock, so do it before other threads call in.
    std::deque<LONG> beginResults;     // empty: 0
    std::deque<LONG> statusResults;    // empty: 0
    std::deque<LONG> reconnectResults; // empty: 0
    LONG attribResult = qelwin::SCARD_E_UNSUPPORTED_FEATURE;
    DWORD attribProtocol = qelwin::SCARD_PROTOCOL_T1;
    DWORD reconnectProtocol = qelwin::SCARD_PROTOCOL_T1;
    std::string readerName = "Scripted Reader 00 00";

    // While set, SCardBeginTransaction and SCardReconnect wait for Unblock().
    void Block()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocked = true;
    }
    void Unblock()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocked = false;
        m_cv.notify_all();
    }
    // SCardReconnect waits on this flag alone, so a test can hold a reconnect while transactions
    // still begin, or the other way round.
    void BlockReconnect(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blockReconnect = on;
        m_cv.notify_all();
    }

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        // Calls() hands out a copy, so the loop runs without the mutex and other threads can go on
        // logging. Only a match at position 0 counts: "Reconnect" finds "Reconnect 2 0", while "2
        // 0" does not.
        for (const std::string& c : Calls())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Waits until a call with the prefix was logged `count` times.
    bool WaitFor(const std::string& prefix, int count, int ms = 5000)
    {
        // Polls every 10 ms, so the default of 5000 makes 500 checks; a value below 10 makes none
        // and returns false.
        for (int i = 0; i < ms / 10; ++i) {
            if (Count(prefix) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    LONG SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context) override
    {
        Log("Establish");
        *context = 0x1234;
        return 0;
    }
    LONG SCardReleaseContext(SCARDCONTEXT) override { return Log("Release"), 0; }
    LONG SCardListReaders(SCARDCONTEXT, const char*, char*, DWORD*) override { return qelwin::SCARD_E_NO_READERS_AVAILABLE; }
    LONG SCardGetAttrib(SCARDHANDLE, DWORD attributeId, BYTE* attribute, DWORD* length) override
    {
        Log("GetAttrib " + std::to_string(attributeId));
        // The protocol is written only when the scripted result is 0; otherwise the caller's
        // buffer stays as it was.
        if (attributeId == qelwin::SCARD_ATTR_CURRENT_PROTOCOL_TYPE) {
            if (attribResult == 0)
                *reinterpret_cast<DWORD*>(attribute) = attribProtocol;
            return attribResult;
        }
        if (attributeId == qelwin::SCARD_ATTR_DEVICE_SYSTEM_NAME_A)
            return qelwin::SCARD_E_UNSUPPORTED_FEATURE;
        // Any other attribute is answered with the reader name, and only to a caller that lets the
        // service allocate. The attribute argument is then the address of the caller's pointer.
        // The length counts the closing NUL: 22 for the default name of 21 characters.
        // SCardFreeMemory releases the copy, so new[] here must match delete[] there.
        if (*length != qelwin::SCARD_AUTOALLOCATE)
            return qelwin::SCARD_E_INVALID_PARAMETER;
        char* copy = new char[readerName.size() + 1];
        std::copy(readerName.c_str(), readerName.c_str() + readerName.size() + 1, copy);
        *reinterpret_cast<char**>(attribute) = copy;
        *length = static_cast<DWORD>(readerName.size() + 1);
        return 0;
    }
    LONG SCardFreeMemory(SCARDCONTEXT, const void* memory) override
    {
        Log("FreeMemory");
        delete[] static_cast<const char*>(memory);
        return 0;
    }
    LONG SCardBeginTransaction(SCARDHANDLE) override
    {
        // Logged before the wait, so WaitFor("Begin", 1) succeeds while the call is still held. It
        // must also come before the lock, since Log takes the same non-recursive mutex.
        Log("Begin");
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_active;
        m_cv.wait(lock, [this] { return !m_blocked; });
        --m_active;
        m_cv.notify_all();
        // The result is taken after the wait and under the lock, so blocked calls draw results in
        // the order they wake up, not the order they were logged.
        return Next(beginResults);
    }
    LONG SCardEndTransaction(SCARDHANDLE, DWORD disposition) override
    {
        return Log("End " + std::to_string(disposition)), 0;
    }
    LONG SCardGetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATEA*, DWORD) override { return qelwin::SCARD_E_TIMEOUT; }
    LONG SCardCancel(SCARDCONTEXT) override { return 0; }
    LONG SCardConnect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE*, DWORD*) override { return qelwin::SCARD_E_UNEXPECTED; }
    LONG SCardReconnect(SCARDHANDLE, DWORD, DWORD preferred, DWORD initialization, DWORD* protocol) override
    {
        Log("Reconnect " + std::to_string(preferred) + " " + std::to_string(initialization));
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_active;
        m_cv.wait(lock, [this] { return !m_blockReconnect; });
        --m_active;
        m_cv.notify_all();
        const LONG rv = Next(reconnectResults);
        if (rv == 0)
            *protocol = reconnectProtocol;
        return rv;
    }
    LONG SCardDisconnect(SCARDHANDLE, DWORD) override { return 0; }
    LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, const BYTE*, DWORD, SCARD_IO_REQUEST*, BYTE*, DWORD*) override
    {
        return qelwin::SCARD_E_UNEXPECTED;
    }
    LONG SCardStatus(SCARDHANDLE, char*, DWORD*, DWORD*, DWORD*, BYTE*, DWORD*) override
    {
        Log("Status");
        std::lock_guard<std::mutex> lock(m_mutex);
        return Next(statusResults);
    }
    LONG SCardControl(SCARDHANDLE, DWORD, const void*, DWORD, void*, DWORD, DWORD*) override
    {
        return qelwin::SCARD_E_UNSUPPORTED_FEATURE;
    }

private:
    void Log(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    // Takes no lock itself: the caller must hold m_mutex.
    static LONG Next(std::deque<LONG>& results)
    {
        if (results.empty())
            return 0;
        const LONG rv = results.front();
        results.pop_front();
        return rv;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_blocked = false;
    bool m_blockReconnect = false;
    // Calls now inside a blocking wait; the destructor waits for 0.
    int m_active = 0;
    std::vector<std::string> m_calls;
};

} // namespace pcsctest
