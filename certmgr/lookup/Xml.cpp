/*
 * Wraps libxml2 for parsing, building and querying XML documents. A Node is a plain pointer into a
 * tree that the document owns, so it is usable only while that document lives and the node has not
 * been freed. Reading through an empty Node gives empty results instead of an error. Select runs
 * XPath from a node, after registering the namespaces in scope and rewriting unprefixed names
 * where a default namespace applies.
 */
#include "certmgr/Xml.h"

#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

#include <climits>

namespace QelCertMgrc {
namespace Xml {

namespace {

const xmlChar* Text(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Takes over a string allocated by libxml2. Null becomes empty, so a missing attribute and an
// empty one look the same to callers.
std::string Taken(xmlChar* text)
{
    String held(text);
    return held ? std::string(reinterpret_cast<const char*>(held.get())) : std::string();
}

// Steps that begin with '@', '*' or '.' fail this test and stay as they are written.
bool StartsName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

Document ParseDocument(const unsigned char* bytes, size_t length)
{
    // xmlReadMemory takes the length as an int, so a larger size is refused before the cast could
    // change it.
    if (!bytes || length > static_cast<size_t>(INT_MAX))
        return nullptr;
    Document document(xmlReadMemory(reinterpret_cast<const char*>(bytes), static_cast<int>(length), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A document that carries a DTD is treated like one that cannot be parsed: the caller gets
    // null and the tree is freed.
    if (document && (document->intSubset || document->extSubset))
        return nullptr;
    return document;
}

// In XPath 1.0 a name without a prefix matches only elements in no namespace, so such steps get
// the prefix that Select registers. "//Body/ns:Item/@id" becomes "//default:Body/ns:Item/@id"; the
// empty steps before the first name keep the leading slashes.
std::string WithDefaultPrefix(const std::string& expression)
{
    std::string rewritten;
    size_t start = 0;
    for (;;) {
        const size_t end = expression.find('/', start);
        const std::string step = expression.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!step.empty() && StartsName(step[0]) && step.find(':') == std::string::npos)
            rewritten += "default:";
        rewritten += step;
        if (end == std::string::npos)
            return rewritten;
        rewritten += '/';
        start = end + 1;
    }
}

Node::~Node() = default;

void Node::Remove()
{
    if (!node_)
        return;
    // Unlinking comes first so that the tree keeps no pointer to freed memory. The children are
    // freed as well, so other Nodes pointing into this subtree must not be used afterwards.
    xmlUnlinkNode(node_);
    xmlFreeNode(node_);
    Release();
}

void Node::Release() { node_ = nullptr; }

// Without a parent the new node belongs to nobody until the caller attaches it to a document.
void Node::Create(const std::string& name, xmlNode* parent)
{
    xmlNode* created = xmlNewNode(nullptr, Text(name));
    // A failed xmlAddChild does not take the node over, so it is freed here.
    if (created && parent && !xmlAddChild(parent, created)) {
        xmlFreeNode(created);
        created = nullptr;
    }
    if (!created)
        throw Exception("Xml node creation failed");
    node_ = created;
}

std::string Node::GetAttribute(const std::string& name) const
{
    return node_ ? Taken(xmlGetProp(node_, Text(name))) : std::string();
}

std::string Node::GetContent() const { return node_ ? Taken(xmlNodeGetContent(node_)) : std::string(); }

void Node::SetAttribute(const std::string& name, const std::string& value)
{
    if (node_)
        xmlSetProp(node_, Text(name), Text(value));
}

void Node::SetContent(const std::string& text)
{
    if (!node_)
        return;
    // xmlNodeSetContent would read entity references in its text, so it only clears the node. The
    // next call adds the text literally, and an ampersand in it is escaped when the document is
    // written.
    xmlNodeSetContent(node_, nullptr);
    xmlNodeAddContentLen(node_, Text(text), static_cast<int>(text.size()));
}

std::vector<Node> Node::Select(const std::string& expression) const
{
    std::vector<Node> nodes;
    if (!node_)
        return nodes;
    XPathContext context(xmlXPathNewContext(node_->doc));
    if (!context)
        throw Exception("XPath context creation failed");
    bool haveDefault = false;
    bool defaultRegistered = false;
    // The walk stops at the node without a parent. In a parsed tree that is the document itself,
    // whose structure has no nsDef to read.
    for (xmlNode* scope = node_; scope && scope->parent; scope = scope->parent) {
        for (xmlNs* ns = scope->nsDef; ns; ns = ns->next) {
            if (!ns->href)
                continue;
            if (ns->prefix) {
                xmlXPathRegisterNs(context.get(), ns->prefix, ns->href);
            } else if (!haveDefault) {
                // The nearest declaration is the one in force here.
                haveDefault = true;
                defaultRegistered =
                    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("default"), ns->href) == 0;
            }
        }
    }
    std::string evaluated = expression;
    if (haveDefault) {
        evaluated = WithDefaultPrefix(expression);
        // A failed registration matters only if the rewriting actually used the prefix.
        if (!defaultRegistered && evaluated != expression)
            throw Exception("Failed to register default namespace");
    }
    // Makes relative expressions start at this node.
    context->node = node_;
    XPathObject result(xmlXPathEvalExpression(Text(evaluated), context.get()));
    // An invalid expression, or one that yields a string or number, ends up as an empty list, the
    // same as no match.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nodes;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        nodes.emplace_back(result->nodesetval->nodeTab[i]);
    return nodes;
}

NodeIterator::NodeIterator(const std::string& name, xmlNode* parent) { Create(name, parent); }

NodeIterator::~NodeIterator() = default;

NodeIterator NodeIterator::GetParent() const { return NodeIterator(node_ ? node_->parent : nullptr); }

// The parent of the root element is the document node, so one more move succeeds there before
// false is returned.
bool NodeIterator::MoveToParent()
{
    if (!node_ || !node_->parent)
        return false;
    node_ = node_->parent;
    return true;
}

} // namespace Xml
} // namespace QelCertMgrc
