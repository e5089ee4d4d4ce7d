// An element-level view of a libxml2 document: light node handles that
// create, read and change elements, and XPath selection that copes with a
// default namespace. Nodes belong to their document, which the caller holds
// and frees.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace QelCertMgrc {
namespace Xml {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct StringFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* result) const { xmlXPathFreeObject(result); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;
using String = std::unique_ptr<xmlChar, StringFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// Parses a document received from outside: no network access, no external
// DTD or entity loaded, no entity substituted, no messages on stderr; a
// document that carries a DTD is refused as well (its entities could only
// be expanded). Null when the bytes are no such document.
Document ParseDocument(const unsigned char* bytes, size_t length);

class Node {
public:
    explicit Node(xmlNode* node = nullptr) : node_(node) {}
    virtual ~Node();
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;

    // Unlinks the node from its document and frees it; then Release.
    virtual void Remove();
    virtual void Release();
    // A new element without namespace or content, the last child of
    // `parent` or a free node when `parent` is null; this object then
    // refers to it.
    virtual void Create(const std::string& name, xmlNode* parent);

    xmlNode* Get() const { return node_; }

    // The attribute's value; empty when absent.
    std::string GetAttribute(const std::string& name) const;
    // The text of the node and its descendants.
    std::string GetContent() const;
    void SetAttribute(const std::string& name, const std::string& value);
    // Replaces the content with the text, taken literally.
    void SetContent(const std::string& text);
    // The nodes of the expression evaluated with this node as context, in
    // document order; empty when the result is no node set. The namespaces
    // declared on this node and its ancestors are known by their prefixes;
    // the nearest default namespace as "default", which the expression's
    // unprefixed name steps then carry.
    std::vector<Node> Select(const std::string& expression) const;

protected:
    xmlNode* node_;
};

class NodeIterator : public Node {
public:
    NodeIterator(const std::string& name, xmlNode* parent);
    ~NodeIterator() override;
    NodeIterator(const NodeIterator&) = default;
    NodeIterator& operator=(const NodeIterator&) = default;

    NodeIterator GetParent() const;
    // Moves to the parent when there is one.
    bool MoveToParent();

private:
    explicit NodeIterator(xmlNode* node) : Node(node) {}
};

// The expression with "default:" before every step that is a plain name
// (begins with a letter or "_", has no ":").
std::string WithDefaultPrefix(const std::string& expression);

} // namespace Xml
} // namespace QelCertMgrc
