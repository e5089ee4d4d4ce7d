#include "agent/FunctionCaller.h"
#include "agent/CInvDataTypeAlloc.h"
#include "agent/HostException.h"
#include "agent/HostFunctions.h"

#include <exception>

namespace QelREVOduroruVodu {
namespace {

std::string NotLoaded(const std::string& function, const std::string& library)
{
    return "Unable to call function '" + function + "'. As library '" + library + "' is not loaded";
}

} // namespace

FunctionCaller::FunctionCaller(int64_t maxOutputBytes)
    : m_manager(new LibraryManager), m_maxOutputBytes(maxOutputBytes), m_log(L"FunctionCaller")
{
}

FunctionCaller::~FunctionCaller()
{
    LibraryManager::Table& table = m_manager->Libraries();
    for (auto it = table.begin(); it != table.end(); ++it) {
        try {
            m_manager->UnInitialize(it, *this);
        } catch (const HostException&) {
            // logged where it was raised; the other libraries still go
        } catch (const std::exception& e) {
            m_log.ErrorF(L"~FunctionCaller(): uninitialising library '%ls' failed: %ls", WLine(it->first).c_str(),
                         WLine(e.what()).c_str());
        } catch (...) {
            m_log.ErrorF(L"~FunctionCaller(): uninitialising library '%ls' failed", WLine(it->first).c_str());
        }
    }
    m_entries.clear();
    for (auto& entry : m_signatures) {
        if (!m_manager->Kit().DeleteFunction(entry.second)) {
            try {
                throw HostException(10041, "~FunctionCaller(): unable to delete function. Error message from cinv: " +
                                               m_manager->Kit().LastError());
            } catch (const HostException&) {
                // logged by the exception itself
            }
        }
    }
    m_signatures.clear();
}

std::string FunctionCaller::Perform(const std::string& callText)
{
    const CallMessage call = ParseCall(callText);
    ResponseMessage response;
    CallFunctionCInvoke(call, response);
    return response.ToText();
}

int32_t FunctionCaller::CallFunctionCInvoke(const CallMessage& call, ResponseMessage& response)
{
    m_log.Debug(L"CallFunctionCInvoke(): start");
    const std::string& library = call.library;
    const std::string& name = call.functionName;
    m_log.Debug(L"CallFunctionCInvoke(): creating JSON template for response");
    ResponseTemplate(call, response);
    if (!m_manager->IsLoaded(library))
        throw HostException(10015, NotLoaded(name, library));
    void* entry = GetFunctionPointer(library, name);
    if (!entry)
        throw HostException(10044, "function '" + name + "' in library '" + library +
                                       "' was not found. Error message from cinv: no entry point of that name");
    CInvDataTypeAlloc alloc(*m_manager);
    const auto stated = [&call](int32_t k) { return CInvDataTypeAlloc::StatedLength(call.inParamsVal, k); };
    alloc.BoundOutputs(call.outParams, stated, m_maxOutputBytes);
    void* returnBuffer = nullptr;
    void** parameters = nullptr;
    CallKit::Function* function =
        GetFunctionSignature(call.inParams, call.returnDescription, call.inParamsVal, alloc, returnBuffer, parameters);
    m_log.InfoF(L"CallFunctionCInvoke: Calling function '%ls'", WLine(name).c_str());
    Invoke(function, entry, returnBuffer, parameters, name, alloc);
    int32_t result = alloc.SetReturnValue(response, call.returnDescription, returnBuffer);
    m_log.InfoF(L"CallFunctionCInvoke: return value: %ld", static_cast<long>(result));
    if (result == m_manager->Record(library)->moreDataCode) {
        OutputDescription output;
        alloc.FindLastArrayOutput(call.outParams, output);
        if (output.description.isArray && output.description.lengthParameter > 0 && output.parameterNumber > 0) {
            alloc.ReadArrayLength(output, call.inParams, parameters);
            const auto stored = [&](int32_t k) {
                uint32_t length = 0;
                return alloc.StoredLength(k, call.inParams, parameters, length) ? int64_t{length} : int64_t{0};
            };
            alloc.BoundOutputs(call.outParams, stored, m_maxOutputBytes);
            alloc.ReplaceParameter(output, parameters);
            Invoke(function, entry, returnBuffer, parameters, name, alloc);
            result = alloc.SetReturnValue(response, call.returnDescription, returnBuffer);
            m_log.InfoF(L"CallFunctionCInvoke: return value after recall with larger memory: %ld",
                        static_cast<long>(result));
        } else {
            m_log.Warn(L"CallFunctionCInvoke: no output array with a length parameter to enlarge; no recall");
        }
    }
    m_log.Info(L"CallFunctionCInvoke: processing output parameters");
    if (result == m_manager->Record(library)->successCode) {
        const std::string freeing = m_manager->Record(library)->bufferFreeingFunction;
        alloc.ProcessOutputParams(
            response, call, parameters, [&](void* memory) { CallFreeBufferFunction(library, freeing, memory); },
            m_maxOutputBytes, library != kHostLibraryName);
    }
    return result;
}

void FunctionCaller::Invoke(CallKit::Function* function, void* entry, void* returnBuffer, void** parameters,
                            const std::string& name, const CInvDataTypeAlloc& memory)
{
    bool invoked;
    {
        const HostCallScope scope(memory);
        invoked = m_manager->Kit().Invoke(function, entry, returnBuffer, parameters);
    }
    if (!invoked)
        throw HostException(10046, "Unable to invoke function '" + name +
                                       "'. Error message from cinv: " + m_manager->Kit().LastError());
    try {
        RethrowPendingHostFailure();
    } catch (const HostException&) {
        throw;
    } catch (const std::exception& e) {
        const std::string text = e.what() ? e.what() : "Unknown exception";
        throw HostException(10046, "Error when invoking function '" + name + "'. Error message from std: " + text);
    } catch (...) {
        throw HostException(10046, "Unknown error when invoking function '" + name + "'");
    }
}

void* FunctionCaller::GetFunctionPointer(const std::string& library, const std::string& function)
{
    m_log.InfoF(L"GetFunctionPointer: start. Trying to load function: '%ls'", WLine(function).c_str());
    void* entry = nullptr;
    if (library == kHostLibraryName) {
        entry = HostFunctionEntry(function);
    } else if (m_manager->IsLoaded(library) && !function.empty()) {
        const auto key = std::make_pair(library, function);
        auto cached = m_entries.find(key);
        if (cached != m_entries.end()) {
            entry = cached->second;
        } else {
            LibraryRecord* record = m_manager->Record(library);
            if (!record->handle)
                m_log.Error(L"GetFunctionPointer: library pointer is NULL!!!!!");
            entry = m_manager->Kit().EntryPoint(record->handle, function);
            if (!entry)
                throw HostException(10044, "function '" + function + "' in library '" + library +
                                               "' was not found. Error message from cinv: " +
                                               m_manager->Kit().LastError());
            m_entries[key] = entry;
        }
    } else if (m_manager->IsLoaded(library)) {
        m_log.Warn(L"GetFunctionPointer: the function name == NULL");
    } else {
        m_log.WarnF(L"GetFunctionPointer: the library '%ls' not loaded!", WLine(library).c_str());
    }
    m_log.Debug(L"GetFunctionPointer: pointer to the function returned");
    return entry;
}

CallKit::Function* FunctionCaller::GetFunctionSignature(const std::vector<std::string>& types,
                                                        const std::string& returnDescription, const Json& values,
                                                        CInvDataTypeAlloc& alloc, void*& returnBuffer,
                                                        void**& parameters)
{
    const std::string parameterCodes = alloc.SetParams(types, values, parameters);
    const std::string returnCode = alloc.PrepareReturnType(returnDescription, returnBuffer);
    const std::string key = returnCode + "_" + parameterCodes;
    auto cached = m_signatures.find(key);
    if (cached != m_signatures.end())
        return cached->second;
    CallKit::Function* function = m_manager->Kit().CreateFunction(returnCode, parameterCodes);
    if (!function)
        throw HostException(10045, "GetFunctionSignature(): library not deleted. Error message from cinv: " +
                                       m_manager->Kit().LastError());
    m_signatures[key] = function;
    return function;
}

void FunctionCaller::CallFreeBufferFunction(const std::string& library, const std::string& function, void* memory)
{
    m_log.Debug(L"CallFreeBufferFunction(): started");
    if (function.empty()) {
        m_log.Debug(L"CallFreeBufferFunction(): funcName empty. No call to free memory.");
        return;
    }
    if (!memory) {
        m_log.Debug(L"CallFreeBufferFunction(): mem == NULL. No call to free memory.");
        return;
    }
    if (!m_manager->IsLoaded(library))
        throw HostException(10015, NotLoaded(function, library));
    void* entry = GetFunctionPointer(library, function);
    if (!entry)
        throw HostException(10044, "function '" + function + "' in library '" + library +
                                       "' was not found. Error message from cinv: no entry point of that name");
    CInvDataTypeAlloc alloc(*m_manager);
    void* returnBuffer = nullptr;
    void** parameters = nullptr;
    CallKit::Function* signature =
        GetFunctionSignature({"void*"}, "long", Json(), alloc, returnBuffer, parameters);
    *static_cast<void**>(parameters[0]) = memory;
    Invoke(signature, entry, returnBuffer, parameters, function, alloc);
}

} // namespace QelREVOduroruVodu
