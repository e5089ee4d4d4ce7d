// Performs call objects: resolves the function, builds its dynamic call
// from the type texts, calls it (once more with a larger buffer when the
// library asks for more memory) and reads the outputs back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/CallKit.h"
#include "agent/CallPerformer.h"
#include "agent/JsonMessage.h"
#include "agent/LibraryManager.h"
#include "agent/NativeFrame.h"

namespace QelREVOduroruVodu {

class CInvDataTypeAlloc;

class FunctionCaller : public CallPerformer {
public:
    // Failures of the library manager pass on. The values a call reads back
    // take no more than `maxOutputBytes` of its response ("MaxMessageLength").
    explicit FunctionCaller(int64_t maxOutputBytes = kDefaultMaxFrameLength);
    // Uninitialises and unloads every library; never raises, failures are logged.
    ~FunctionCaller() override;
    FunctionCaller(const FunctionCaller&) = delete;
    FunctionCaller& operator=(const FunctionCaller&) = delete;

    // The call object's text in, the response's text out.
    std::string Perform(const std::string& callText) override;

    int32_t CallFunctionCInvoke(const CallMessage& call, ResponseMessage& response);
    void* GetFunctionPointer(const std::string& library, const std::string& function);
    CallKit::Function* GetFunctionSignature(const std::vector<std::string>& types,
                                            const std::string& returnDescription, const Json& values,
                                            CInvDataTypeAlloc& alloc, void*& returnBuffer, void**& parameters);
    void CallFreeBufferFunction(const std::string& library, const std::string& function, void* memory);

    LibraryManager& Manager() { return *m_manager; }

private:
    void Invoke(CallKit::Function* function, void* entry, void* returnBuffer, void** parameters,
                const std::string& name, const CInvDataTypeAlloc& memory);

    std::unique_ptr<LibraryManager> m_manager; // destroyed last
    std::map<std::string, CallKit::Function*> m_signatures;
    std::map<std::pair<std::string, std::string>, void*> m_entries;
    int64_t m_maxOutputBytes;
    LogChannel m_log;
};

} // namespace QelREVOduroruVodu
