// Bytes as a stream of frames up to the product's own length bound: each
// frame through the reader, its log text, its envelope and, for directives
// and calls, the directive reader and the Base64 decoder.
#include "agent/AgentText.h"
#include "agent/FrameLogText.h"
#include "agent/HostException.h"
#include "agent/JsonMessage.h"
#include "agent/NativeFrame.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelREVOduroruVodu;
    MemorySource source(data, size);
    for (int i = 0; i < 64; ++i) {
        try {
            const std::string text = ReadFrame(source, kDefaultMaxFrameLength);
            FrameForLog(text); // its log line, which no writer takes here
            const JsonMessage message = PreParse(text);
            DecodeBase64(message.content);
            if (message.type == "directive" && message.content != "close")
                ReadExtensionIdDirective(message.content);
        } catch (const HostException& e) {
            if (e.GetCode() == 10004)
                break;
        } catch (const std::exception&) {
        }
    }
    return 0;
}
