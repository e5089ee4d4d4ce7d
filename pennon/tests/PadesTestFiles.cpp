/*
 * Builds the inputs of the PAdES tests and takes signed files apart again. The PDF builders keep
 * object bodies in a vector, number them by position and note byte offsets while appending, so the
 * cross-reference data matches the file without a PDF library. On the way back, ByteRange finds
 * the ranges in the raw file text, and SignedBytes and ContentsDer use its result to cut out what
 * was signed and the signature itself. The Base64 helpers report a failed library call as a
 * non-fatal test failure and go on.
 */
#include "PadesTestFiles.h"

#include <pennon/QelPennon.h>

#include <cstdlib>
#include <regex>
#include <sstream>

namespace PadesTest {

using TestSupport::OpenSsl;
using TestSupport::WriteText;

// The steps depend on one another: the keys come before the certificates, ca.crt before the
// signer's certificate it issues, and signer.crt before the PKCS#12 file. The && chain stops at
// the first step that fails.
bool MakeSigner(const TestSupport::TempDir& dir)
{
    // One file serves both certificates: the CA's request reads it as its config and takes section
    // ca, the signer's certificate reads it as an extension file and takes section leaf.
    WriteText(dir / "ext.cnf", "[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                               "[leaf]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    return TestSupport::GenerateKey(dir, "rsa2048", "ca") && TestSupport::GenerateKey(dir, "rsa2048", "signer")
        && OpenSsl(dir, {"req", "-new", "-x509", "-key", "ca.pem", "-subj", "/CN=PAdES Test CA", "-days", "30",
                         "-config", "ext.cnf", "-extensions", "ca", "-out", "ca.crt"})
        && OpenSsl(dir, {"req", "-new", "-key", "signer.pem", "-subj", "/O=Qel/CN=PAdES Signer", "-out", "signer.csr"})
        && OpenSsl(dir, {"x509", "-req", "-in", "signer.csr", "-CA", "ca.crt", "-CAkey", "ca.pem", "-set_serial", "7",
                         "-days", "20", "-sha256", "-extfile", "ext.cnf", "-extensions", "leaf", "-out", "signer.crt"})
        && OpenSsl(dir, {"pkcs12", "-export", "-inkey", "signer.pem", "-in", "signer.crt", "-certfile", "ca.crt",
                         "-passout", "pass:secret", "-out", "signer.p12"});
}

namespace {

// The catalog (1), the pages (2), the font (3), then each page and its
// content.
std::vector<std::string> PageObjects(int pages)
{
    // An object's number is its index plus one, so the order of the pushes must match the
    // references. With two pages Kids is "4 0 R 6 0 R", and the contents are objects 5 and 7.
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const std::string content = "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents "
                          + std::to_string(5 + 2 * i) + " 0 R >>");
        // Length includes the newline that ends the content, so endstream can follow directly.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    return objects;
}

} // namespace

std::string SimplePdf(int pages, const std::vector<std::string>& extra)
{
    std::vector<std::string> objects = PageObjects(pages);
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that it points at the first digit of its "N 0
        // obj".
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    // One entry more than there are objects, for entry 0, the head of the free list.
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // An entry must take exactly 20 bytes, because readers find entries by multiplying: 10
        // digits, a space, 5 digits, a space, the n, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

std::string ChainedLengthPdf(size_t bytes)
{
    const int first = 6; // after the catalog, the pages, the font, the page and its content
    std::vector<std::string> streams;
    size_t size = SimplePdf(1).size();
    while (size < bytes) {
        // Must agree with the number SimplePdf gives this stream: the first is 6 and names 7 as
        // its Length, the next is 7 and names 8. When the plain one-page file is large enough
        // already, no stream is added.
        const int number = first + static_cast<int>(streams.size());
        streams.push_back("<< /Length " + std::to_string(number + 1) + " 0 R >>\nstream\nchained\nendstream");
        // The 35 bytes are the rest of what SimplePdf writes for an object: 7 for " 0 obj" and its
        // newline, 8 for endobj between two newlines, and 20 for the cross-reference entry.
        size += streams.back().size() + std::to_string(number).size() + 35;
    }
    return SimplePdf(1, streams);
}

std::string ChainedObjectStreamPdf(int links, bool first, bool inDss)
{
    std::vector<std::string> objects = PageObjects(1);
    const int stream0 = static_cast<int>(objects.size()) + 1; // object stream k is stream0 + 2k, its integer the next
    const auto packed = [&](int k) { return std::to_string(stream0 + 2 * k + 1); };
    // Every object stream's header is as long, so that one First fits all.
    const std::string value = first ? "16" : "1";
    if (inDss) {
        std::string certs;
        for (int k = 0; k < links; ++k)
            certs += packed(k) + " 0 R ";
        objects[0] = "<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [" + certs + "] >> >>";
    }
    // With two links and `first` false, object 6 packs integer 7 and takes its N from 9, which
    // object 8 packs; object 8 has a direct N of 1. Reading 7 therefore means reading 9 first. The
    // packed value is what the stream before it needs: 1 as an N, or 16 as a First, the padded
    // header's length.
    for (int k = 0; k < links; ++k) {
        std::string data = packed(k) + " 0";
        data.resize(16, ' ');
        data += value + "\n";
        const std::string next = k + 1 < links ? packed(k + 1) + " 0 R" : value;
        objects.push_back("<< /Type /ObjStm /N " + (first ? "1" : next) + " /First " + (first ? next : "16")
                          + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "endstream");
        objects.emplace_back(); // packed in the stream before it
    }
    std::string file = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    // Cross-reference stream entries, W [1 4 2]: the type, the offset or the
    // object stream, the generation or the index.
    std::string entries("\x00\x00\x00\x00\x00\xFF\xFF", 7);
    const auto entry = [&](char type, size_t field, int index) {
        entries += type;
        // Most significant byte first, as cross-reference streams store their fields.
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((field >> shift) & 0xFF);
        entries += static_cast<char>((index >> 8) & 0xFF);
        entries += static_cast<char>(index & 0xFF);
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        // Packed objects lie at odd distances from stream0: 7, 9, 11 after 6. Their entry names
        // the object stream one number below, and their empty strings only keep the numbering, so
        // no body is written.
        if (number > stream0 && (number - stream0) % 2 == 1) {
            entry('\x02', static_cast<size_t>(number - 1), 0);
            continue;
        }
        entry('\x01', file.size(), 0);
        file += std::to_string(number) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    const size_t size = objects.size() + 2;
    // The stream's own entry has to be in before Length is taken from entries. One link gives 7
    // objects, so this is object 8, Size is 9 and Length is 9 * 7 = 63.
    entry('\x01', xref, 0);
    file += std::to_string(size - 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size)
        + " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(entries.size()) + " >>\nstream\n" + entries
        + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

std::string Base64(const Bytes& bytes)
{
    char* text = nullptr;
    EXPECT_EQ(OvkBase64Encode(bytes.data(), static_cast<int32_t>(bytes.size()), &text), 0);
    // Copied before the library's buffer is released; a null text becomes an empty string.
    std::string result = text != nullptr ? text : "";
    OvkFreeBuffer(text);
    return result;
}

std::string Base64(const std::string& bytes)
{
    return Base64(Bytes(bytes.begin(), bytes.end()));
}

Bytes FromBase64(const char* text)
{
    unsigned char* bytes = nullptr;
    int32_t length = 0;
    EXPECT_EQ(OvkBase64Decode(text, &bytes, &length), 0);
    Bytes result(bytes, bytes + length);
    OvkFreeBuffer(bytes);
    return result;
}

std::vector<std::pair<long, long>> ByteRange(const std::string& file, int n)
{
    static const std::regex pattern(R"(/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\])");
    std::vector<std::vector<std::pair<long, long>>> found;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back({{std::stol((*it)[1]), std::stol((*it)[2])}, {std::stol((*it)[3]), std::stol((*it)[4])}});
    if (found.empty())
        return {};
    // A negative n picks the last match; an n past the last match gives an empty result, as does a
    // file without any.
    const size_t index = n < 0 ? found.size() - 1 : static_cast<size_t>(n);
    return index < found.size() ? found[index] : std::vector<std::pair<long, long>>{};
}

std::string SignedBytes(const std::string& file, const std::vector<std::pair<long, long>>& ranges)
{
    std::string data;
    // An offset past the end of the file makes substr throw, while a length past the end is cut
    // short without notice.
    for (const auto& [offset, length] : ranges)
        data += file.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    return data;
}

std::string ContentsDer(const std::string& file, const std::vector<std::pair<long, long>>& ranges)
{
    // Both ranges must be present. The hole includes the angle brackets around the hex digits: for
    // 0 100 300 50 it starts at 100, and the digits are the 198 characters from 101 to 298, or 99
    // bytes.
    const size_t start = static_cast<size_t>(ranges[0].first + ranges[0].second);
    const std::string hex = file.substr(start + 1, static_cast<size_t>(ranges[1].first) - start - 2);
    std::string der;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        der += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    // The DER's own length: a SEQUENCE with a long-form length.
    if (der.size() > 4 && static_cast<unsigned char>(der[1]) > 0x80) {
        // The low seven bits count the length bytes that follow. For 30 82 05 10 that is 2, the
        // length is 0x0510 = 1296, and 1300 bytes are kept. Stripping trailing zeros instead could
        // cut a DER that itself ends in a zero byte.
        const int count = static_cast<unsigned char>(der[1]) & 0x7F;
        size_t length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[2 + static_cast<size_t>(i)]);
        der.resize(2 + static_cast<size_t>(count) + length);
    }
    return der;
}

} // namespace PadesTest
