// libFuzzer target over what the authority's lookup service answers: the
// whole bytes as an answer; and, when they hold a line feed, the first line
// as an XPath expression selected from the root of the rest, so that the
// default-namespace rewrite meets any expression.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "certmgr/Exceptions.h"
#include "certmgr/GetCert4CardAnswer.h"
#include "certmgr/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        QelCertMgrc::GetCert4CardAnswer answer(std::vector<unsigned char>(data, data + size));
        (void)answer;
    } catch (const qelstd::QelException&) {
    }
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    if (!end)
        return 0;
    const std::string expression(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
    const size_t rest = size - static_cast<size_t>(end - data) - 1;
    const QelCertMgrc::Xml::Document document = QelCertMgrc::Xml::ParseDocument(end + 1, rest);
    xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        return 0;
    try {
        for (const QelCertMgrc::Xml::Node& node : QelCertMgrc::Xml::Node(root).Select(expression)) {
            (void)node.GetContent();
            (void)node.GetAttribute("status");
        }
    } catch (const QelCertMgrc::Xml::Exception&) {
    }
    return 0;
}
