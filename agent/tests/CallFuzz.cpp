// A call object's text through the call reader, the type language, the
// conversion of its input values into C memory, the return buffer and the
// output descriptions; nothing is called.
#include "agent/CInvDataTypeAlloc.h"
#include "agent/HostException.h"
#include "agent/JsonMessage.h"
#include "agent/LibraryManager.h"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelREVOduroruVodu;
    static LibraryManager manager;
    try {
        const CallMessage call = ParseCall(std::string(reinterpret_cast<const char*>(data), size));
        ResponseMessage response;
        ResponseTemplate(call, response);
        response.ToText();
        CInvDataTypeAlloc alloc(manager);
        void** parameters = nullptr;
        void* returnBuffer = nullptr;
        alloc.SetParams(call.inParams, call.inParamsVal, parameters);
        alloc.PrepareReturnType(call.returnDescription, returnBuffer);
        for (const std::string& text : call.outParams) {
            OutputDescription output(text);
            alloc.ParseOutputType(output);
        }
        OutputDescription last;
        alloc.FindLastArrayOutput(call.outParams, last);
    } catch (const HostException&) {
    } catch (const std::exception&) {
    }
    return 0;
}
