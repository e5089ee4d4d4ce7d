#include "RegistryTree.h"

#include "platform/HexDigit.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utf8cpp/utf8.h>

namespace qelwin {
namespace {

using Json = nlohmann::json;

locale_t Utf8Locale()
{
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char kHex[] = "0123456789abcdef";

std::string FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw Malformed("value data of odd length");
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexDigitValue(hex[2 * i]);
        int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw Malformed("value data is not hexadecimal");
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

void AppendHex(std::string& out, const std::string& bytes)
{
    for (unsigned char byte : bytes) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
}

void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void Indent(std::string& out, size_t depth)
{
    out += '\n';
    out.append(depth, ' ');
}

void WriteNode(std::string& out, const RegistryNode& node, size_t depth)
{
    out += "{";
    Indent(out, depth + 1);
    out += "\"values\": {";
    bool first = true;
    for (const auto& entry : node.values) {
        const RegistryValue& value = entry.second;
        out += first ? "" : ",";
        first = false;
        Indent(out, depth + 2);
        AppendJsonString(out, value.name);
        out += ": {\"type\": " + std::to_string(value.type) + ", \"data\": \"";
        AppendHex(out, value.data);
        out += "\"}";
    }
    if (!node.values.empty())
        Indent(out, depth + 1);
    out += "},";
    Indent(out, depth + 1);
    out += "\"keys\": {";
    first = true;
    for (const auto& entry : node.keys) {
        out += first ? "" : ",";
        first = false;
        Indent(out, depth + 2);
        AppendJsonString(out, entry.second.name);
        out += ": ";
        WriteNode(out, entry.second, depth + 2);
    }
    if (!node.keys.empty())
        Indent(out, depth + 1);
    out += "}";
    Indent(out, depth);
    out += "}";
}

// Builds the tree while the text is parsed, so that names repeated in one
// object (also in another case) are seen and nothing but the written form
// is accepted.
class RegistrySax : public nlohmann::json_sax<Json> {
public:
    explicit RegistrySax(RegistryNode& root) : m_root(root) {}
    const std::string& Reason() const { return m_reason; }

    bool null() override { return Fail("unexpected null"); }
    bool boolean(bool) override { return Fail("unexpected boolean"); }
    bool number_integer(number_integer_t) override { return Fail("negative number"); }
    bool number_float(number_float_t, const string_t&) override { return Fail("unexpected fraction"); }
    bool binary(binary_t&) override { return Fail("unexpected binary"); }
    bool start_array(std::size_t) override { return Fail("unexpected array"); }
    bool end_array() override { return Fail("unexpected array"); }

    bool number_unsigned(number_unsigned_t number) override
    {
        if (!InValue("type") || number > 0xFFFFFFFFu)
            return Fail("mistyped \"type\"");
        m_stack.back().value->type = static_cast<uint32_t>(number);
        m_stack.back().hasType = true;
        return true;
    }

    bool string(string_t& text) override
    {
        if (!InValue("data"))
            return Fail("unexpected text");
        try {
            m_stack.back().value->data = FromHex(text);
        } catch (const Malformed& e) {
            return Fail(e.what());
        }
        m_stack.back().hasData = true;
        return true;
    }

    bool start_object(std::size_t) override
    {
        if (m_stack.empty()) {
            Push(Kind::Node, &m_root);
            return true;
        }
        Frame& top = m_stack.back();
        const std::string& name = top.pendingKey;
        switch (top.kind) {
        case Kind::Node:
            if (name == "values") {
                Push(Kind::Values, top.node);
            } else if (name == "keys") {
                Push(Kind::Keys, top.node);
            } else {
                return Fail("unknown member \"" + name + "\"");
            }
            return true;
        case Kind::Values: {
            if (Utf8Chars(name) > static_cast<long>(kMaxValueNameChars))
                return Fail("value name too long");
            RegistryValue& value = top.node->values[FoldName(name)];
            value.name = name;
            Push(Kind::Value, top.node, &value);
            return true;
        }
        case Kind::Keys: {
            if (!IsValidKeyName(name))
                return Fail("invalid key name \"" + name + "\"");
            if (++m_depth > kMaxKeyDepth)
                return Fail("keys nested too deep");
            RegistryNode& child = top.node->keys[FoldName(name)];
            child.name = name;
            Push(Kind::Node, &child);
            return true;
        }
        case Kind::Value:
            break;
        }
        return Fail("unexpected object");
    }

    bool key(string_t& name) override
    {
        Frame& top = m_stack.back();
        if (!top.seen.insert(FoldName(name)).second)
            return Fail("the name \"" + name + "\" appears twice");
        if (top.kind == Kind::Node && name != "values" && name != "keys")
            return Fail("unknown member \"" + name + "\"");
        if (top.kind == Kind::Value && name != "type" && name != "data")
            return Fail("unknown member \"" + name + "\"");
        top.pendingKey = name;
        return true;
    }

    bool end_object() override
    {
        const Frame& top = m_stack.back();
        if (top.kind == Kind::Node && top.seen.size() != 2)
            return Fail("a key needs \"values\" and \"keys\"");
        if (top.kind == Kind::Value && !(top.hasType && top.hasData))
            return Fail("a value needs \"type\" and \"data\"");
        if (top.kind == Kind::Node && m_stack.size() > 1)
            --m_depth;
        m_stack.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        return Fail(std::string("not JSON: ") + e.what());
    }

private:
    enum class Kind { Node, Values, Keys, Value };
    struct Frame {
        Kind kind = Kind::Node;
        RegistryNode* node = nullptr;
        RegistryValue* value = nullptr;
        std::set<std::string> seen;
        std::string pendingKey;
        bool hasType = false;
        bool hasData = false;
    };

    void Push(Kind kind, RegistryNode* node, RegistryValue* value = nullptr)
    {
        m_stack.emplace_back();
        m_stack.back().kind = kind;
        m_stack.back().node = node;
        m_stack.back().value = value;
    }

    bool InValue(const char* member) const
    {
        return !m_stack.empty() && m_stack.back().kind == Kind::Value && m_stack.back().pendingKey == member;
    }

    bool Fail(const std::string& reason)
    {
        if (m_reason.empty())
            m_reason = reason;
        return false;
    }

    RegistryNode& m_root;
    std::vector<Frame> m_stack;
    size_t m_depth = 0;
    std::string m_reason;
};

} // namespace

std::string FoldName(const std::string& utf8)
{
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string folded = utf8;
        for (char& c : folded)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    std::u32string wide;
    try {
        utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(wide));
    } catch (const std::exception&) {
        std::string folded = utf8;
        for (char& c : folded)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return folded;
    }
    locale_t locale = Utf8Locale();
    for (char32_t& c : wide) {
        if (locale)
            c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
        else if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
    }
    std::string folded;
    utf8::utf32to8(wide.begin(), wide.end(), std::back_inserter(folded));
    return folded;
}

long Utf8Chars(const std::string& text)
{
    if (!utf8::is_valid(text.begin(), text.end()))
        return -1;
    return static_cast<long>(utf8::distance(text.begin(), text.end()));
}

bool IsValidKeyName(const std::string& name)
{
    long chars = Utf8Chars(name);
    return chars >= 1 && chars <= static_cast<long>(kMaxKeyNameChars) && name.find('\\') == std::string::npos;
}

bool ReadRegistryJson(const std::string& text, RegistryNode& root, std::string& reason)
{
    RegistryNode parsed;
    RegistrySax sax(parsed);
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &sax);
    } catch (const std::exception& e) {
        reason = std::string("not JSON: ") + e.what();
        return false;
    }
    if (!ok) {
        reason = sax.Reason().empty() ? std::string("not JSON") : sax.Reason();
        return false;
    }
    root = std::move(parsed);
    return true;
}

std::string WriteRegistryJson(const RegistryNode& root)
{
    std::string out;
    WriteNode(out, root, 0);
    out += '\n';
    return out;
}

const RegistryNode* FindNode(const RegistryNode& root, const std::vector<std::string>& path)
{
    const RegistryNode* node = &root;
    for (const std::string& component : path) {
        auto it = node->keys.find(FoldName(component));
        if (it == node->keys.end())
            return nullptr;
        node = &it->second;
    }
    return node;
}

RegistryNode* FindNode(RegistryNode& root, const std::vector<std::string>& path)
{
    return const_cast<RegistryNode*>(FindNode(static_cast<const RegistryNode&>(root), path));
}

} // namespace qelwin
