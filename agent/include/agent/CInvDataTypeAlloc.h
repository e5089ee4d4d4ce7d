// The C type language of call objects: type texts parsed against the type
// table, JSON input values written into zero-filled C memory, return values
// and output parameters read back; all memory of one call, freed with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/JsonMessage.h"

namespace QelREVOduroruVodu {

class LibraryManager;

struct DataTypeInfo {
    int32_t size;
    std::string formatCode;
    int16_t kitType;
};

struct ParamDescription {
    explicit ParamDescription(const std::string& typeText = std::string()) : text(typeText) {}
    std::string text;
    std::string formatCode;
    std::string kitTypeText;
    std::string baseName;
    int32_t size = 0;
    int32_t arrayLength = -1;
    int32_t lengthParameter = -1;
    bool isArray = false;
    bool isStructure = false;
    bool signednessSeen = false;
    bool unsignedSeen = false; // the word removed was "unsigned"
    bool constSeen = false;
    int32_t pointerCount = 0;
};

struct OutputDescription {
    explicit OutputDescription(const std::string& descriptionText = std::string()) : text(descriptionText) {}
    std::string text;
    std::string name;
    ParamDescription description;
    int32_t parameterNumber = -1;
};

struct FreeRegisterEntry {
    void* address;
    std::wstring logName;
    std::string kind;
    int64_t bytes; // as asked for; the block may be larger
};

// Bytes a single call may allocate for one value at most, and for all its
// values together: room for the largest input and the largest output.
constexpr int64_t kMaxAllocationBytes = 64 * 1024 * 1024;
constexpr int64_t kMaxCallAllocationBytes = 2 * kMaxAllocationBytes;

class CInvDataTypeAlloc {
public:
    explicit CInvDataTypeAlloc(LibraryManager& manager);
    virtual ~CInvDataTypeAlloc();
    CInvDataTypeAlloc(const CInvDataTypeAlloc&) = delete;
    CInvDataTypeAlloc& operator=(const CInvDataTypeAlloc&) = delete;

    void InitTypeTable();
    const std::map<std::string, DataTypeInfo>& TypeTable() const { return m_typeTable; }

    // Input side. Raise host errors 10001, 10009, 10047 to 10052, 10055, and
    // std::runtime_error for JSON values that cannot be read as required.
    void ParseDataType(ParamDescription& description) const;
    static bool IsArray(std::string& text, int32_t& arrayLength, int32_t& lengthParameter);
    std::string SetParams(const std::vector<std::string>& types, const Json& values, void**& parameters);
    void GetArrayLength(ParamDescription& description, const Json& values, size_t index) const;
    void* AllocInputType(const ParamDescription& description, bool copy, const Json& value);
    void CopyAtomicType(const ParamDescription& description, void* destination, const Json& value) const;
    void* AllocMemory(int64_t count, int32_t size, const std::wstring& logName);
    void ClearFreeRegister();
    // Bytes of this call's memory from `address` to the end of the block
    // that holds it; -1 when no block of this call holds it.
    int64_t BytesFrom(const void* address) const;
    // The library manager of the call's performer.
    LibraryManager& Manager() const { return m_manager; }

    // Raises 10001 when the values the output descriptions read would take
    // more than `bound` bytes together. A length taken from parameter K is
    // `lengthOf(K)`; one that is not known yet counts 0.
    using LengthOf = std::function<int64_t(int32_t)>;
    void BoundOutputs(const std::vector<std::string>& outParams, const LengthOf& lengthOf, int64_t bound) const;
    // The length an input value of the call states for parameter K; 0 when
    // it states none.
    static int64_t StatedLength(const Json& values, int32_t k);

    // Output side. Raise 10049, 10053 and what freeing library memory raises.
    std::string PrepareReturnType(const std::string& returnDescription, void*& buffer);
    void ParseOutputType(OutputDescription& description) const;
    // `readable` is the number of bytes known to lie at the address, or -1
    // when the memory is the library's own. With a `room`, the value may
    // take no more than that many bytes of the response (10001), and what
    // it takes is subtracted.
    int32_t StoreOutputValue(const OutputDescription& description, Json& value, const void* address,
                             int64_t readable, int64_t* room = nullptr) const;
    int32_t SetReturnValue(ResponseMessage& response, const std::string& returnDescription, const void* buffer);
    // The values together take no more than `bound` bytes of the response
    // (10001). Without `libraryMemory` (the agent's own functions) every
    // address read must lie in this call's memory (10053).
    using FreeBuffer = std::function<void(void*)>;
    void ProcessOutputParams(ResponseMessage& response, const CallMessage& call, void** parameters,
                             const FreeBuffer& freeBuffer, int64_t bound, bool libraryMemory = true);
    uint32_t ReadArrayLength(OutputDescription& description, const std::vector<std::string>& types,
                             void** parameters) const;
    // The length the call's parameter P holds now; false when it holds none.
    bool StoredLength(int32_t p, const std::vector<std::string>& types, void** parameters, uint32_t& length) const;
    void FindLastArrayOutput(const std::vector<std::string>& outParams, OutputDescription& description) const;
    // Puts a fresh zero-filled array of the description's length behind
    // parameter K (counted from 1) for the repeated call.
    void ReplaceParameter(const OutputDescription& description, void** parameters);

private:
    int64_t ReadableBehind(size_t index) const;

    std::map<std::string, DataTypeInfo> m_typeTable;
    std::vector<std::unique_ptr<FreeRegisterEntry>> m_freeRegister;
    LibraryManager& m_manager;
    LogChannel m_log;
    // Per parameter: pointer levels of its type text, and the bytes of this
    // call's memory that its value points to (0 when none).
    std::vector<int32_t> m_parameterLevels;
    std::vector<int64_t> m_parameterBytes;
    int64_t m_lastDataBytes = 0;
    int64_t m_allocatedBytes = 0;
    int64_t m_returnBytes = 0;
};

// The standard decimal reading of a text: leading blanks, optional sign,
// digits up to the first other character, within 32 bits.
bool ReadDecimal32(const std::string& text, int32_t& number);

} // namespace QelREVOduroruVodu
