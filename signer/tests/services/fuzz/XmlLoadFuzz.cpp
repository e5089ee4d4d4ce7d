// A whole document through the wrapper: load, read every element's text and
// attributes, save, and load what was saved.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signer/services/TXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXml xml;
    if (!xml.LoadXml(data, size))
        return 0;
    for (const TXml::Node& node : xml.GetNodes("*", TXml::Node{})) {
        std::string text;
        int32_t number = 0;
        bool flag = false;
        xml.GetElmData("", node, text);
        xml.GetElmData("", node, number);
        xml.GetElmData("", node, flag);
        xml.GetElmAttr("Version", node, text);
        xml.GetNodes("*", node);
    }
    std::vector<uint8_t> saved;
    if (xml.SaveToBuffer(saved)) {
        TXml again;
        again.LoadXml(saved.data(), saved.size());
    }
    return 0;
}
