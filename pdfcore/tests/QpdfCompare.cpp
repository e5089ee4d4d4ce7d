/*
 * Runs the qpdf tool on a file, parses the JSON it prints and walks its objects in step with those
 * the engine's document returns for the same numbers. CompareWithQpdf drives the loop; Compare
 * descends through arrays and dictionaries, and CompareStream adds the decoded stream data.
 * References are compared by their text and not followed, so objects that point at each other
 * cannot make the walk loop. A mismatch does not stop the run: it becomes a line in the shared
 * QpdfComparison, led by the path to the value.
 */
#include "QpdfCompare.h"

#include "PDFTestFile.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace QelPDFCoreLib::test {
namespace {

using nlohmann::json;

// Collects six bits per character and emits a byte once eight are pending; characters outside the
// alphabet, such as padding and line breaks, are skipped. "TWE=" gives 'M' after two characters
// with 4 bits left, then 'a' with 2 bits left, which are dropped.
std::string Base64Decode(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos)
            continue;
        // Bits already emitted are not cleared; they drift out at the top of the unsigned buffer.
        // At most 12 bits are pending, so 32 are enough.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

// Digits are lower case because the result is compared as text with the hex qpdf prints. The
// unsigned loop variable keeps both table indexes within 0 to 15.
std::string HexOf(const PDFBytes& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::string Utf8(const std::wstring& text)
{
    PDFBytes bytes = WideToUtf8Bytes(text);
    return std::string(bytes.begin(), bytes.end());
}

// Keeps only a reference to the result, which must outlive it.
class Comparer {
public:
    explicit Comparer(QpdfComparison& result) : m_result(result) {}

    // The type of qpdf's value picks the engine class that is required; `where` grows on the way
    // down, as in "obj:4 0 R/Kids[0]".
    void Compare(const json& expected, PDFObj* actual, const std::string& where)
    {
        // Comes before the null case, so a missing object counts as a difference even where qpdf
        // has null; only a PDFNull matches that.
        if (actual == nullptr) {
            Differ(where, "engine has nothing, qpdf " + expected.dump());
            return;
        }
        if (expected.is_null()) {
            Expect(dynamic_cast<PDFNull*>(actual) != nullptr, where, "null");
        } else if (expected.is_boolean()) {
            auto* b = dynamic_cast<PDFBoolean*>(actual);
            // Must stay ahead of is_number(), which is true for integers too. A JSON 3 needs a
            // PDFInteger, a 3.0 a PDFReal.
            Expect(b != nullptr && b->GetValue() == expected.get<bool>(), where, expected.dump());
        } else if (expected.is_number_integer()) {
            auto* i = dynamic_cast<PDFInteger*>(actual);
            Expect(i != nullptr && i->GetValue() == expected.get<int64_t>(), where, expected.dump());
        } else if (expected.is_number()) {
            auto* r = dynamic_cast<PDFReal*>(actual);
            Expect(r != nullptr && std::fabs(r->GetValue() - expected.get<double>()) < 1e-6, where, expected.dump());
        } else if (expected.is_string()) {
            CompareText(expected.get<std::string>(), actual, where);
        } else if (expected.is_array()) {
            auto* array = dynamic_cast<PDFArray*>(actual);
            // Returning on unequal sizes keeps expected[i] below in range, as the const operator
            // does not check its index.
            if (!Expect(array != nullptr && array->GetSize() == expected.size(), where, "array " + expected.dump()))
                return;
            std::vector<PDFObj*> items = array->GetValue();
            for (size_t i = 0; i < items.size(); ++i)
                Compare(expected[i], items[i], where + "[" + std::to_string(i) + "]");
        } else if (expected.is_object()) {
            auto* dict = dynamic_cast<PDFDictionary*>(actual);
            if (!Expect(dict != nullptr, where, "dictionary"))
                return;
            CompareEntries(expected, *dict, where, false);
        }
    }

    // The caller passes the result of a dynamic_cast, so an object that is no stream arrives as
    // null and is reported here. The stream count rises only for streams whose data was compared.
    void CompareStream(const json& expected, PDFStreamContent* stream, PDFDoc& doc, const std::string& where)
    {
        if (!Expect(stream != nullptr, where, "stream"))
            return;
        CompareEntries(expected["dict"], *stream, where, true);
        if (expected.contains("data")) {
            PDFBytes data = stream->GetDecodedData(&doc);
            Expect(std::string(data.begin(), data.end()) == Base64Decode(expected["data"].get<std::string>()), where,
                   "the same stream data");
            ++m_result.streams;
        }
    }

private:
    // qpdf shows decoded data without the entries of the encoding.
    static bool IsEncodingKey(const std::string& key)
    {
        return key == "/Length" || key == "/Filter" || key == "/DecodeParms";
    }

    // The first pass reports keys only the engine has; the second compares the value of each key
    // qpdf has, so a shared key is judged once. For streams both passes skip the encoding keys.
    void CompareEntries(const json& expected, PDFDictionary& dict, const std::string& where, bool stream)
    {
        size_t count = 0;
        for (const auto& [key, value] : dict.GetEntries()) {
            const std::string name = "/" + Utf8(key);
            if (stream && IsEncodingKey(name))
                continue;
            ++count;
            if (!expected.contains(name))
                Differ(where + name, "engine has an entry qpdf has not");
        }
        for (auto item = expected.begin(); item != expected.end(); ++item) {
            if (stream && IsEncodingKey(item.key()))
                continue;
            const std::string key = item.key().substr(1);
            Compare(*item, dict.GetEntry(std::wstring(key.begin(), key.end())), where + item.key());
        }
        (void)count;
    }

    // qpdf's JSON has no types of its own for names, strings and references, so the prefix
    // decides: "/" a name, "u:" text, "b:" bytes in hex, and the rest is taken as a reference like
    // "5 0 R". rfind with position 0 is a plain starts-with test.
    void CompareText(const std::string& text, PDFObj* actual, const std::string& where)
    {
        if (text.rfind("/", 0) == 0) {
            auto* name = dynamic_cast<PDFName*>(actual);
            // Names with # escapes are written differently; their presence is enough.
            Expect(name != nullptr && (text.find('#') != std::string::npos || "/" + Utf8(name->GetValue()) == text),
                   where, text);
        } else if (text.rfind("u:", 0) == 0) {
            auto* string = dynamic_cast<PDFString*>(actual);
            Expect(string != nullptr && Utf8(string->GetText()) == text.substr(2), where, text);
        } else if (text.rfind("b:", 0) == 0) {
            auto* string = dynamic_cast<PDFString*>(actual);
            Expect(string != nullptr && HexOf(string->GetByteString()) == text.substr(2), where, text);
        } else {
            auto* reference = dynamic_cast<PDFReferenceObj*>(actual);
            Expect(reference != nullptr
                       && text
                           == std::to_string(reference->GetValue().GetNumber()) + " "
                               + std::to_string(reference->GetValue().GetGeneration()) + " R",
                   where, text);
        }
    }

    // Hands `ok` back so that callers can stop before they use a null pointer or a wrong size.
    bool Expect(bool ok, const std::string& where, const std::string& what)
    {
        if (!ok)
            Differ(where, "expected " + what);
        return ok;
    }
    void Differ(const std::string& where, const std::string& what)
    {
        m_result.differences.push_back(where + ": " + what);
    }

    QpdfComparison& m_result;
};

} // namespace

QpdfComparison CompareWithQpdf(PDFDoc& doc, const std::string& path, const std::string& password)
{
    QpdfComparison result;
    std::vector<std::string> argv = {"qpdf", "--json", "--json-key=qpdf", "--json-stream-data=inline"};
    if (!password.empty())
        argv.push_back("--password=" + password);
    argv.push_back(path);
    ToolRun run = RunTool(argv);
    // Exit status 3 means qpdf succeeded with warnings, so its JSON is still used.
    if (run.status != 0 && run.status != 3) {
        // The counts and differences stay empty on this path, so a caller must look at qpdfFailure
        // before reading an empty list as agreement.
        result.qpdfFailure = run.output;
        return result;
    }
    // Text printed ahead of the first brace would break the parser and is cut off. In the "qpdf"
    // array element 0 describes the file and element 1 maps keys to objects.
    const json objects = json::parse(run.output.substr(run.output.find('{')))["qpdf"][1];
    Comparer comparer(result);
    for (auto item = objects.begin(); item != objects.end(); ++item) {
        const std::string key = item.key();
        // Passes over the trailer, which sits in the same map.
        if (key.rfind("obj:", 0) != 0)
            continue;
        // stoul stops at the space: "obj:12 0 R" gives 12.
        const uint32_t number = static_cast<uint32_t>(std::stoul(key.substr(4)));
        PDFObj* obj = doc.GetObject(number, -1, true);
        ++result.objects;
        if (item->contains("stream"))
            comparer.CompareStream((*item)["stream"], dynamic_cast<PDFStreamContent*>(obj), doc, key);
        else
            comparer.Compare((*item)["value"], obj, key);
    }
    return result;
}

} // namespace QelPDFCoreLib::test
