/*
 * Builds, parses, queries and serialises XML documents on top of libxml2. The current tree sits in
 * document_, and the Node handles given out pair a raw libxml2 node with the document it came
 * from. Loading from memory, wide text or a file ends in Parse, which replaces document_ only once
 * the new tree is accepted. Queries go through SelectFirst for XPath or CollectByName for plain
 * element names. Failures are mostly reported by a zero or an empty Node, with the code and text
 * kept in the object until the next error or ClearError.
 */
#include "signer/services/TXml.h"

#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "signer/TUtil.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using XmlText = std::unique_ptr<xmlChar, void (*)(void*)>;

// libxml2 declares xmlFree as a variable that holds a function pointer, so this wrapper gives
// XmlText a plain function as its deleter.
void FreeXml(void* p) { xmlFree(p); }

// The result points into the string and is valid only while that string lives; a temporary lasts
// until the end of the full expression.
const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

std::string Text(const xmlChar* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

// The cast to unsigned makes a negative code print as its bit pattern: -1 gives FFFFFFFF and 5
// gives 00000005.
std::string Hex8(int32_t code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08" PRIX32, static_cast<uint32_t>(code));
    return buffer;
}

// Reads libxml2's last recorded error, so it must be called before another libxml2 call can
// replace it. Trailing line ends are cut because the text is placed inside a longer message.
std::string LastLibxmlMessage() {
    const xmlError* error = xmlGetLastError();
    std::string message = error && error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// The first node an expression selects; `failed` when libxml2 rejects it.
xmlNode* SelectFirst(xmlDoc* doc, xmlNode* context, const std::string& xpath, bool& failed,
                     std::vector<xmlNode*>* all = nullptr) {
    failed = false;
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> ctx(xmlXPathNewContext(doc),
                                                                        xmlXPathFreeContext);
    if (!ctx) {
        failed = true;
        return nullptr;
    }
    // Without a context node the evaluation starts at the document node, so a relative path such
    // as "a/b" begins at the root element.
    ctx->node = context ? context : reinterpret_cast<xmlNode*>(doc);
    // The failure is recorded by the caller, not printed.
    ctx->error = [](void*, xmlErrorPtr) {};
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(X(xpath), ctx.get()), xmlXPathFreeObject);
    // An expression that yields a number, string or boolean, such as count(//a), counts as failed
    // just like a syntax error.
    if (!result || result->type != XPATH_NODESET) {
        failed = true;
        return nullptr;
    }
    xmlNodeSet* set = result->nodesetval;
    // No match is not a failure: the result is null, `failed` stays false and `all` is left as it
    // was.
    if (set == nullptr || set->nodeNr == 0)
        return nullptr;
    // The pointers are copied out because the node set is freed when this function returns.
    if (all)
        all->assign(set->nodeTab, set->nodeTab + set->nodeNr);
    return set->nodeTab[0];
}

// Walks siblings in the loop and children by recursion, adding an element before its descendants,
// so the result is in document order: for <a><b/><c/></a> the name "*" gives a, b, c. The
// comparison uses libxml2's node name, which leaves out a namespace prefix.
void CollectByName(xmlNode* node, const std::string& name, std::vector<xmlNode*>& out) {
    for (xmlNode* child = node; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (name == "*" || name == Text(child->name))
                out.push_back(child);
            CollectByName(child->children, name, out);
        }
    }
}

// Stream extraction of a signed 32-bit number: leading white space, digits
// as far as they go.
bool ReadNumber(const std::string& text, int32_t& value) {
    std::istringstream in(text);
    int32_t number = 0;
    // A number outside the 32-bit range fails like text without digits, and `value` keeps its old
    // content. "42px" gives 42, while "4294967296" is refused.
    if (!(in >> number))
        return false;
    value = number;
    return true;
}

// The words match in either case but only as the whole text, so " true" with a leading space
// fails. Other text is read as a number: "0" is false and "7" is true. On failure `value` is
// untouched.
bool ReadBool(const std::string& text, bool& value) {
    if (strcasecmp(text.c_str(), "true") == 0) {
        value = true;
        return true;
    }
    if (strcasecmp(text.c_str(), "false") == 0) {
        value = false;
        return true;
    }
    int32_t number = 0;
    if (!ReadNumber(text, number))
        return false;
    value = number != 0;
    return true;
}

const char* NodeTypeName(xmlElementType type) {
    switch (type) {
    case XML_ELEMENT_NODE: return "element";
    case XML_ATTRIBUTE_NODE: return "attribute";
    case XML_TEXT_NODE: return "text";
    case XML_CDATA_SECTION_NODE: return "cdatasection";
    case XML_PI_NODE: return "processinginstruction";
    case XML_COMMENT_NODE: return "comment";
    case XML_DOCUMENT_NODE: return "document";
    default: return "node";
    }
}

} // namespace

TXml::TXml() = default;

TXml::~TXml() = default;

TXml::Node TXml::Wrap(xmlNode* node) const { return Node{node ? document_ : nullptr, node, nullptr}; }

// The old document is dropped before the new one is made, so a failed allocation leaves the object
// with no document at all.
int TXml::Init() {
    ClearError();
    document_.reset();
    declared_ = false;
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    if (doc == nullptr) {
        SetComError(kLoadFailed, "Init()");
        return 0;
    }
    document_.reset(doc, xmlFreeDoc);
    return 1;
}

// The declaration has to be handled before the root is linked, because CreateProcessingInstruction
// refuses it once the document has children. For the same reason this fails on a document that was
// parsed or already begun, until Init starts a fresh one. An empty root name returns 0 without
// recording an error.
int TXml::New(const std::string& rootName, const std::string& comment) {
    if (rootName.empty())
        return 0;
    if (!document_ && !Init())
        return 0;
    ClearError();
    if (!CreateProcessingInstruction("xml", declaration_))
        return 0;
    if (xmlDocGetRootElement(document_.get()) != nullptr) {
        SetComError(kLoadFailed, "New()", "a document has one root element");
        return 0;
    }
    xmlNode* root = xmlNewDocNode(document_.get(), nullptr, X(rootName), nullptr);
    if (root == nullptr) {
        SetComError(kLoadFailed, "New()");
        return 0;
    }
    xmlDocSetRootElement(document_.get(), root);
    // The comment is linked as the root's next sibling, so it is written after the root element
    // and not inside it.
    if (!comment.empty())
        xmlAddNextSibling(root, xmlNewDocComment(document_.get(), X(comment)));
    return 1;
}

int TXml::CreateProcessingInstruction(const std::string& target, const std::string& data) {
    if (!document_) {
        SetComError(kNoDocument, "CreateProcessingInstruction()");
        return 0;
    }
    if (target == "xml") {
        // The declaration: written by the serialiser, once, before anything else.
        if (declared_ || document_->children != nullptr) {
            SetComError(kLoadFailed, "CreateProcessingInstruction()", "the declaration must come first, once");
            return 0;
        }
        // The declaration does not become a node; only its encoding is taken over, for Save to
        // use. In version="1.0" encoding="UTF-8" the search finds position 14, the value starts at
        // 24 after the ten characters of encoding=", and the closing quote at 29 leaves the five
        // characters UTF-8.
        const size_t at = data.find("encoding=\"");
        if (at != std::string::npos) {
            const size_t start = at + 10;
            const size_t end = data.find('"', start);
            // The document owns its encoding string and xmlFreeDoc releases it, so the old one is
            // freed first and the new one must be allocated by libxml2.
            xmlFree(const_cast<xmlChar*>(document_->encoding));
            document_->encoding = xmlStrdup(X(data.substr(start, end - start)));
        }
        declared_ = true;
        return 1;
    }
    xmlNode* pi = xmlNewDocPI(document_.get(), X(target), X(data));
    if (pi == nullptr || xmlAddChild(reinterpret_cast<xmlNode*>(document_.get()), pi) == nullptr) {
        SetComError(kLoadFailed, "CreateProcessingInstruction()");
        return 0;
    }
    return 1;
}

// Returns an element that is not yet linked to a tree, so the caller must attach or free it. The
// name is checked here because xmlNewDocNode does not check it.
xmlNode* TXml::NewElement(xmlDoc* document, const std::string& name, const std::string& text) const {
    const std::string label = "AddElement():name=" + name;
    if (xmlValidateNameValue(X(name)) == 0) {
        SetComError(kLoadFailed, label, "not a name");
        return nullptr;
    }
    xmlNode* element = xmlNewDocNode(document, nullptr, X(name), nullptr);
    if (element == nullptr) {
        SetComError(kLoadFailed, label);
        return nullptr;
    }
    // The text is added as raw content: characters such as & and < are stored as they are and
    // escaped when the document is written.
    if (!text.empty())
        xmlNodeAddContent(element, X(text));
    return element;
}

TXml::Node TXml::CreateElement(const std::string& name, const std::string& text) {
    if (!document_) {
        SetComError(kNoDocument, "AddElement():name=" + name);
        return Node{};
    }
    xmlNode* element = NewElement(document_.get(), name, text);
    if (element == nullptr)
        return Node{};
    Node made{document_, element, nullptr};
    // The deleter frees the element only while it has no parent. Once it is linked into a tree,
    // the tree frees it, and a second free here would corrupt memory.
    made.unattached.reset(element, [](xmlNode* node) {
        if (node->parent == nullptr)
            xmlFreeNode(node);
    });
    return made;
}

void TXml::AddElement(Node& out, const std::pair<std::string, std::string>& nameAndText,
                      const Attributes& attributes, const Node& parent) {
    out = Node{};
    ClearError();
    const std::string label = "AddElement():name=" + nameAndText.first;
    // Without a parent the element goes under the root. A document that has no root yet therefore
    // gives kNoDocument, as does having no document.
    xmlNode* under = parent ? parent.node : (document_ ? xmlDocGetRootElement(document_.get()) : nullptr);
    if (under == nullptr) {
        SetComError(kNoDocument, label);
        return;
    }
    // The element is made for the parent's own document, which need not be document_ if another
    // one was loaded after the parent was obtained.
    xmlNode* element = NewElement(under->doc, nameAndText.first, nameAndText.second);
    if (element == nullptr)
        return;
    // Attributes are set before the element is linked, so a bad one can be undone by freeing the
    // element and the tree stays unchanged.
    for (const auto& attribute : attributes) {
        if (xmlValidateNameValue(X(attribute.first)) == 0 ||
            xmlSetProp(element, X(attribute.first), X(attribute.second)) == nullptr) {
            xmlFreeNode(element);
            SetComError(kLoadFailed, label, "attribute " + attribute.first);
            return;
        }
    }
    xmlAddChild(under, element);
    // The tree owns the element now, so the handle carries no deleter of its own.
    out = Node{parent ? parent.document : document_, element, nullptr};
}

TXml::Node TXml::AddElement(const std::string& name, const std::string& text, const Attributes& attributes,
                            const Node& parent) {
    Node out;
    AddElement(out, {name, text}, attributes, parent);
    return out;
}

TXml::Node TXml::AddElement(const std::string& name, const std::string& text, const Node& parent) {
    return AddElement(name, text, Attributes{}, parent);
}

TXml::Node TXml::AddElement(const std::string& name, const Node& parent) {
    return AddElement(name, std::string(), Attributes{}, parent);
}

TXml::Node TXml::AddElement(const std::string& name, int64_t number, const Node& parent) {
    return AddElement(name, std::to_string(number), Attributes{}, parent);
}

TXml::Node TXml::GetElmNode(const std::string& xpath, const Node& context) const {
    if (!context && !document_)
        return Node{};
    // A context node is searched within its own document, even when document_ has since been
    // replaced.
    xmlDoc* doc = context ? context.node->doc : document_.get();
    bool failed = false;
    xmlNode* found = SelectFirst(doc, context.node, xpath, failed);
    // Only a rejected expression records an error. One that matches nothing returns an empty Node
    // and leaves the stored error as it was, so callers must test the Node and not the error text.
    if (failed) {
        SetComError(kLoadFailed, "GetElmNode():name=" + xpath, LastLibxmlMessage());
        return Node{};
    }
    return Node{found ? (context ? context.document : document_) : nullptr, found, nullptr};
}

// The meaning of `text` depends on the context. With a context node it is an XPath expression, so
// "item" selects that node's direct children of this name. Without one it is an element name or
// "*", and "item" finds such elements at any depth, the root included. No match gives an empty
// list without an error.
TXml::NodeList TXml::GetNodes(const std::string& text, const Node& context) const {
    NodeList list;
    if (!document_)
        return list;
    std::vector<xmlNode*> nodes;
    if (context) {
        bool failed = false;
        SelectFirst(context.node->doc, context.node, text, failed, &nodes);
        if (failed) {
            SetComError(kLoadFailed, "GetNodes():name=" + text, LastLibxmlMessage());
            return list;
        }
    } else {
        CollectByName(xmlDocGetRootElement(document_.get()), text, nodes);
    }
    for (xmlNode* node : nodes)
        list.push_back(Node{context ? context.document : document_, node, nullptr});
    return list;
}

int TXml::GetElmData(const std::string& xpath, const Node& node, std::string& text) const {
    if (!node && !document_)
        return 0;
    const std::string label = "GetElmData():name=" + xpath;
    xmlNode* found = node.node;
    // An empty expression means the node itself, so callers that already hold the element can read
    // it directly.
    if (!xpath.empty()) {
        bool failed = false;
        found = SelectFirst(node ? node.node->doc : document_.get(), node.node, xpath, failed);
        if (failed) {
            SetComError(kLoadFailed, label, LastLibxmlMessage());
            return 0;
        }
    }
    if (found == nullptr) {
        SetComError(kNotFound, label);
        return 0;
    }
    // The content joins the text of the node and of its descendants, in a buffer the caller of
    // libxml2 must free. `text` is written only on this successful path.
    XmlText content(xmlNodeGetContent(found), FreeXml);
    text = Text(content.get());
    return 1;
}

// Text that is found but is not a number also returns 0, yet records no error, and `value` is left
// unchanged. The boolean overload and both converting GetElmAttr overloads behave the same way.
int TXml::GetElmData(const std::string& xpath, const Node& node, int32_t& value) const {
    std::string text;
    return GetElmData(xpath, node, text) && ReadNumber(text, value) ? 1 : 0;
}

int TXml::GetElmData(const std::string& xpath, const Node& node, bool& value) const {
    std::string text;
    return GetElmData(xpath, node, text) && ReadBool(text, value) ? 1 : 0;
}

int TXml::GetElmAttr(const std::string& name, const Node& node, std::string& text) const {
    if (!node)
        return 0;
    // A node that is not an element is treated as lacking the attribute. An attribute that is
    // present but empty succeeds with an empty text.
    xmlAttr* attribute = node.node->type == XML_ELEMENT_NODE ? xmlHasProp(node.node, X(name)) : nullptr;
    if (attribute == nullptr) {
        SetComError(kNotFound, "GetElmAttr():name=" + name);
        return 0;
    }
    XmlText content(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)), FreeXml);
    text = Text(content.get());
    return 1;
}

int TXml::GetElmAttr(const std::string& name, const Node& node, int32_t& value) const {
    std::string text;
    return GetElmAttr(name, node, text) && ReadNumber(text, value) ? 1 : 0;
}

int TXml::GetElmAttr(const std::string& name, const Node& node, bool& value) const {
    std::string text;
    return GetElmAttr(name, node, text) && ReadBool(text, value) ? 1 : 0;
}

// Appends to `pairs` without clearing it and returns its total size, not the number of matches:
// two entries on entry and three matches give 5.
size_t TXml::Get(const std::string& tagName, std::vector<std::pair<std::string, std::string>>& pairs) const {
    if (!document_)
        return 0;
    std::vector<xmlNode*> nodes;
    CollectByName(xmlDocGetRootElement(document_.get()), tagName, nodes);
    for (xmlNode* node : nodes)
        pairs.emplace_back(Text(node->name), NodeTypeName(node->type));
    return pairs.size();
}

TXml::Node TXml::GetDocumentNode() const { return Wrap(reinterpret_cast<xmlNode*>(document_.get())); }

void TXml::GetXmlText(std::string& text) const {
    if (!document_)
        return;
    xmlChar* buffer = nullptr;
    int size = 0;
    // The text is produced in UTF-8 whatever encoding the document declares; Save is the one that
    // follows the declared encoding.
    xmlDocDumpMemoryEnc(document_.get(), &buffer, &size, "UTF-8");
    if (buffer == nullptr)
        return;
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    xmlFree(buffer);
}

// Failures before parsing are reported under `label`, those found in the document under
// `parseLabel`. Each failure returns before document_ is touched, so the previous document
// survives a failed load.
int TXml::Parse(const uint8_t* bytes, size_t length, const char* encoding, const char* label,
                const char* parseLabel) {
    // libxml2 takes the length as an int, so a larger one must be refused before the cast. A null
    // pointer is accepted only with length zero, and is replaced by an empty string below.
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()) || (bytes == nullptr && length != 0)) {
        SetComError(kLoadFailed, label, "too long");
        return 0;
    }
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt) {
        SetComError(kLoadFailed, label);
        return 0;
    }
    // No network, no external subset, no entity substitution, no messages
    // on the standard error.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), reinterpret_cast<const char*>(bytes ? bytes : X("")),
                                    static_cast<int>(length), nullptr, encoding, options);
    if (doc == nullptr) {
        const xmlError& error = ctxt->lastError;
        std::string reason = error.message ? error.message : "the document is empty";
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        // The stored code must not be zero after a failure, so input for which the parser gave no
        // code is reported as an empty document.
        SetParseError(error.code != 0 ? error.code : XML_ERR_DOCUMENT_EMPTY, error.line, reason, parseLabel);
        return 0;
    }
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        // The line is read before xmlFreeDoc, because the subset belongs to the document. A line
        // that is not positive is reported as 1.
        const int line = doc->intSubset ? static_cast<int>(xmlGetLineNo(reinterpret_cast<xmlNode*>(doc->intSubset)))
                                        : 1;
        xmlFreeDoc(doc);
        SetParseError(kLoadFailed, line > 0 ? line : 1, "a document type is not accepted", parseLabel);
        return 0;
    }
    document_.reset(doc, xmlFreeDoc);
    // A parsed document counts as declared, so a later attempt to add a declaration is refused.
    declared_ = true;
    return 1;
}

// Init runs first when there is no document, so a failed first load leaves an empty document
// behind and later queries find nothing in it.
int TXml::LoadXml(const uint8_t* bytes, size_t length) {
    if (!document_ && !Init())
        return 0;
    ClearError();
    return Parse(bytes, length, nullptr, "LoadXml()", "LoadXml()");
}

int TXml::LoadXml(const std::u16string& text) {
    if (!document_ && !Init())
        return 0;
    ClearError();
    const std::string utf8 = TUtil::WideToMultiByte(text, 65001);
    // The encoding is passed explicitly because the text has been converted: a declaration inside
    // it that still says UTF-16 must not decide how the bytes are read.
    return Parse(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), "UTF-8", "LoadXml()", "LoadXml()");
}

int TXml::Load(const std::string& path) {
    if (!document_ && !Init())
        return 0;
    ClearError();
    // A FIFO or a device under the name would block: only a regular file
    // is read, and only one the parser can take.
    struct stat info {};
    const int fd = qelwin::OpenRegularFile(path, &info);
    std::vector<uint8_t> bytes;
    // The size goes to Parse as an int-limited length, so a larger file is refused before memory
    // is reserved for it.
    bool read = fd >= 0 && info.st_size <= std::numeric_limits<int>::max();
    if (read) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (read && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Reading zero bytes before the expected size means the file became shorter, and this
            // counts as a failure. Bytes added after the size was taken are not read.
            read = n > 0;
            if (read)
                done += static_cast<size_t>(n);
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (!read) {
        SetComError(kLoadFailed, "Load()", "cannot read " + path);
        return 0;
    }
    return Parse(bytes.data(), bytes.size(), nullptr, "Load()", "LoadFromFile()");
}

int TXml::Load(const std::u16string& path) { return Load(TUtil::WideToMultiByte(path, 65001)); }

int TXml::Save(std::ostream& destination) {
    if (!document_)
        return 0;
    ClearError();
    xmlChar* buffer = nullptr;
    int size = 0;
    const char* encoding = document_->encoding ? reinterpret_cast<const char*>(document_->encoding) : "UTF-8";
    xmlDocDumpMemoryEnc(document_.get(), &buffer, &size, encoding);
    // libxml2 leaves the buffer null when it cannot produce the output, for example for an
    // encoding it does not support.
    if (buffer == nullptr) {
        SetComError(kLoadFailed, "Save()");
        return 0;
    }
    destination.write(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    // The stream is tested after the buffer is freed, so a failed write does not leak it.
    if (!destination) {
        SetComError(kLoadFailed, "Save()", "cannot write");
        return 0;
    }
    return 1;
}

int TXml::SaveToBuffer(std::vector<uint8_t>& bytes) {
    std::stringstream stream;
    if (!Save(stream))
        return 0;
    return ReadStream(stream, bytes);
}

int TXml::ReadStream(std::istream& stream, std::vector<uint8_t>& bytes) {
    // A stream that was read to its end has its end flag set, which must be cleared along with
    // other error flags before the seeks. The size is then measured by seeking to the end and
    // back.
    stream.clear();
    if (!stream.seekg(0, std::ios::end))
        return 0;
    const std::streamoff size = stream.tellg();
    if (size < 0 || !stream.seekg(0, std::ios::beg))
        return 0;
    // The limit is 4294967296 bytes: that size is refused and one byte less is allowed.
    if (static_cast<uint64_t>(size) >= (uint64_t{1} << 32))
        return 0;
    std::vector<uint8_t> read(static_cast<size_t>(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(read.data()), size))
        return 0;
    if (stream.gcount() != size && size > 0)
        return 0;
    // The caller's vector is replaced only after a complete read, so every failure leaves it
    // unchanged.
    bytes = std::move(read);
    return 1;
}

int TXml::TransformNode(const Node& stylesheet, std::vector<uint8_t>&) {
    if (!stylesheet || !document_)
        return 0;
    SetComError(kNotSupported, "TransformNode()");
    return 0;
}

int TXml::TransformXsl(const std::vector<uint8_t>& source, std::vector<uint8_t>&, const std::vector<uint8_t>& xsl) {
    std::string text = "TXml::TransformXsl";
    if (source.empty() || xsl.empty())
        text += " parameters ('sourcexml','xsl')";
    SetError(kTransformFailed, text);
    return 0;
}

int TXml::Validate(const uint8_t*, size_t) {
    ClearError();
    // The code tells the two cases apart: kNotSupported with a document present, kInvalidData
    // without one.
    SetComError(document_ ? kNotSupported : kInvalidData, "Validate()");
    return 0;
}

std::string TXml::FormatError() const {
    char buffer[16];
    // Printed in lower case without padding, unlike Hex8: code 5 gives "0x5 " followed by the
    // text.
    std::snprintf(buffer, sizeof buffer, "%" PRIx32, static_cast<uint32_t>(errorCode_));
    return std::string("0x") + buffer + " " + errorText_;
}

// Const because the const queries record errors as well, which the error fields allow by being
// mutable.
void TXml::ClearError() const {
    errorText_.clear();
    errorCode_ = 0;
}

void TXml::SetError(int32_t code, const std::string& text) const {
    errorCode_ = code;
    errorText_ = text;
}

void TXml::SetComError(int32_t code, const std::string& label, const std::string& description) const {
    // The system's text for the code comes first. Without one, codes from 0x80040201 to 0x8004FFFF
    // are numbered from their base, so 0x80040205 gives "IDispatch error #5", and the rest are
    // shown in hexadecimal.
    std::string message = qelwin::ErrorText(static_cast<uint32_t>(code));
    if (message.empty()) {
        const uint32_t status = static_cast<uint32_t>(code);
        char buffer[32];
        if (status >= 0x80040201u && status <= 0x8004FFFFu)
            std::snprintf(buffer, sizeof buffer, "IDispatch error #%" PRIu32, status - 0x80040200u);
        else
            std::snprintf(buffer, sizeof buffer, "Unknown error 0x%" PRIX32, status);
        message = buffer;
    }
    SetError(code, "TXml::" + label + " error: code = 0x" + Hex8(code) + ", " + message + "\n\nsource = null\n" +
                       "description = " + (description.empty() ? std::string("null") : description) + "\n");
}

// The code is usually the parser's own number and not a system status, so no system text is looked
// up for it.
void TXml::SetParseError(int32_t code, int line, const std::string& reason, const std::string& label) const {
    SetError(code, "TXml::" + label + " error: code = 0x" + Hex8(code) + ", at line " + std::to_string(line) + "\n" +
                       reason + "\n");
}
