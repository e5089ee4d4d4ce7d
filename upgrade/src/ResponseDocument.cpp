#include "upgrade/ResponseDocument.h"

#include <libxml/xpathInternals.h>

ResponseDocument::~ResponseDocument()
{
    release();
}

void ResponseDocument::release()
{
    xmlXPathFreeContext(context);
    context = nullptr;
    xmlFreeDoc(document);
    document = nullptr;
}

void ResponseDocument::reset(xmlDocPtr parsed)
{
    release();
    if (!parsed)
        return;
    xmlXPathOrderDocElems(parsed);
    document = parsed;
    context = xmlXPathNewContext(parsed);
}

xmlNodePtr ResponseDocument::root() const
{
    return document ? xmlDocGetRootElement(document) : nullptr;
}

std::vector<xmlNodePtr> ResponseDocument::evaluate(const std::string& expression, xmlNodePtr contextNode) const
{
    std::vector<xmlNodePtr> nodes;
    if (!context)
        return nodes;
    context->node = contextNode ? contextNode : reinterpret_cast<xmlNodePtr>(document);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            nodes.push_back(result->nodesetval->nodeTab[i]);
    }
    xmlXPathFreeObject(result);
    return nodes;
}

std::optional<std::string> ResponseDocument::attribute(xmlNodePtr element, const std::string& name) const
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<std::string> ResponseDocument::text(xmlNodePtr node) const
{
    if (!node)
        return std::nullopt;
    xmlNodePtr textNode = nullptr;
    if (node->type == XML_TEXT_NODE) {
        textNode = node;
    } else {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE) {
                textNode = child;
                break;
            }
        }
    }
    if (!textNode || !textNode->content || xmlIsBlankNode(textNode))
        return std::nullopt;
    std::string value(reinterpret_cast<const char*>(textNode->content));
    const char* blanks = "\r\n \t";
    size_t first = value.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    size_t last = value.find_last_not_of(blanks);
    return value.substr(first, last - first + 1);
}

xmlNodePtr ResponseDocument::parent(xmlNodePtr node) const
{
    return node && node->parent ? node->parent : node;
}
