// A parsed, validated answer of the update service and the XPath reading
// on it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xpath.h>

class ResponseDocument {
public:
    ResponseDocument() = default;
    ~ResponseDocument();
    ResponseDocument(const ResponseDocument&) = delete;
    ResponseDocument& operator=(const ResponseDocument&) = delete;

    // Takes the document over and prepares its XPath context.
    void reset(xmlDocPtr document);
    bool empty() const { return document == nullptr; }

    xmlNodePtr root() const;
    // The nodes of the expression's node set in document order; empty when
    // the result is no node set.
    std::vector<xmlNodePtr> evaluate(const std::string& expression, xmlNodePtr contextNode) const;
    std::optional<std::string> attribute(xmlNodePtr element, const std::string& name) const;
    // The text node's content, or the first text child's (CDATA does not
    // count), without surrounding CR, LF, space and tab; nothing for a blank
    // text or an element without a text child.
    std::optional<std::string> text(xmlNodePtr node) const;
    xmlNodePtr parent(xmlNodePtr node) const;

private:
    void release();

    xmlDocPtr document = nullptr;
    xmlXPathContextPtr context = nullptr;
};
