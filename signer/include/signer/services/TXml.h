// One XML document with a small vocabulary that never throws: build a
// document, find nodes by XPath, read texts and attributes, load from bytes
// and save to bytes. A failure is recorded in the object (code and text) and
// answered with 0, an empty handle or no pairs.
//
// Documents are parsed without network access and without a document type:
// a document that declares one (and with it entities to expand) is refused.
// Texts are UTF-8. Transforming and validating are not offered: they answer
// their failure.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

class TXml {
public:
    // A node of a document; it keeps its document alive. An element made
    // by CreateElement and never appended is freed with its last handle.
    struct Node {
        std::shared_ptr<_xmlDoc> document;
        _xmlNode* node = nullptr;
        std::shared_ptr<_xmlNode> unattached;
        explicit operator bool() const { return node != nullptr; }
    };
    using NodeList = std::vector<Node>;
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    static constexpr int32_t kNotFound = 1168;
    static constexpr int32_t kNoDocument = static_cast<int32_t>(0x80004003);
    static constexpr int32_t kLoadFailed = static_cast<int32_t>(0x80004005);
    static constexpr int32_t kNotSupported = static_cast<int32_t>(0x80004001);
    static constexpr int32_t kInvalidData = static_cast<int32_t>(0x8007000D);
    static constexpr int32_t kTransformFailed = static_cast<int32_t>(0x80090020);

    TXml();
    virtual ~TXml();
    TXml(const TXml&) = delete;
    TXml& operator=(const TXml&) = delete;

    int Init();
    int New(const std::string& rootName, const std::string& comment);
    int CreateProcessingInstruction(const std::string& target, const std::string& data);

    void AddElement(Node& out, const std::pair<std::string, std::string>& nameAndText, const Attributes& attributes,
                    const Node& parent);
    Node AddElement(const std::string& name, const std::string& text, const Attributes& attributes,
                    const Node& parent);
    Node AddElement(const std::string& name, const std::string& text, const Node& parent);
    Node AddElement(const std::string& name, const Node& parent);
    Node AddElement(const std::string& name, int64_t number, const Node& parent);
    // An element of the document with the text, not yet appended anywhere;
    // empty (recorded) without a document or for a bad name.
    Node CreateElement(const std::string& name, const std::string& text);

    Node GetElmNode(const std::string& xpath, const Node& context) const;
    NodeList GetNodes(const std::string& text, const Node& context) const;
    int GetElmData(const std::string& xpath, const Node& node, std::string& text) const;
    int GetElmData(const std::string& xpath, const Node& node, int32_t& value) const;
    int GetElmData(const std::string& xpath, const Node& node, bool& value) const;
    int GetElmAttr(const std::string& name, const Node& node, std::string& text) const;
    int GetElmAttr(const std::string& name, const Node& node, int32_t& value) const;
    int GetElmAttr(const std::string& name, const Node& node, bool& value) const;
    size_t Get(const std::string& tagName, std::vector<std::pair<std::string, std::string>>& pairs) const;
    Node GetDocumentNode() const;
    void GetXmlText(std::string& text) const;

    int LoadXml(const uint8_t* bytes, size_t length);
    // The text's own encoding declaration is not read.
    int LoadXml(const std::u16string& text);
    // A local file; URLs are not fetched.
    int Load(const std::string& path);
    int Load(const std::u16string& path);
    // The document in the encoding its declaration names.
    int Save(std::ostream& destination);
    int SaveToBuffer(std::vector<uint8_t>& bytes);
    // The whole stream from its start; 0 for one of 4 GiB or more.
    static int ReadStream(std::istream& stream, std::vector<uint8_t>& bytes);

    int TransformNode(const Node& stylesheet, std::vector<uint8_t>& bytes);
    int TransformXsl(const std::vector<uint8_t>& source, std::vector<uint8_t>& out, const std::vector<uint8_t>& xsl);
    int Validate(const uint8_t* schema, size_t length);

    std::string GetErrorText() const { return errorText_; }
    int32_t ErrorCode() const { return errorCode_; }
    std::string FormatError() const;
    void ClearError() const;
    void SetError(int32_t code, const std::string& text) const;

private:
    void SetComError(int32_t code, const std::string& label, const std::string& description = "") const;
    void SetParseError(int32_t code, int line, const std::string& reason, const std::string& label) const;
    Node Wrap(_xmlNode* node) const;
    _xmlNode* NewElement(_xmlDoc* document, const std::string& name, const std::string& text) const;
    int Parse(const uint8_t* bytes, size_t length, const char* encoding, const char* label, const char* parseLabel);

    std::shared_ptr<_xmlDoc> document_;
    bool declared_ = false;
    mutable std::string errorText_;
    mutable int32_t errorCode_ = 0;
    std::string declaration_ = "version=\"1.0\" encoding=\"utf-8\"";
};
