// The multipart body of an upload: its layout, and a boundary that the
// part's data holds.
#include "MultipartBody.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace QelPennonExt;

namespace {

std::string BodyText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(MultipartBodyTest, OnePartBetweenTheDelimiters)
{
    MultipartPart part;
    part.fileName = L"a.pdf";
    part.fileNameStar = L"UTF-8''a.pdf";
    part.base64Transfer = true;
    const MultipartBody body(part, "aGVsbG8=");
    const std::string boundary(body.BoundaryText().begin(), body.BoundaryText().end());
    EXPECT_EQ(boundary.substr(0, 2), "--");
    EXPECT_EQ(body.ContentType(), L"multipart/form-data; boundary=" + body.BoundaryText());
    EXPECT_EQ(BodyText(body.Bytes()), "--" + boundary +
                                      "\r\nContent-Disposition: attachment; filename=\"a.pdf\"; "
                                      "filename*=UTF-8''a.pdf\r\nContent-Transfer-Encoding: base64\r\n"
                                      "X-Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--" +
                                      boundary + "--\r\n");
    // No names: no Content-Disposition; binary data is decoded into the body.
    const MultipartBody binary(MultipartPart(), "aGVsbG8=");
    EXPECT_EQ(BodyText(binary.Bytes()).find("Content-Disposition"), std::string::npos);
    EXPECT_NE(BodyText(binary.Bytes()).find("binary\r\n\r\nhello\r\n--"), std::string::npos);
}

TEST(MultipartBodyTest, ABoundaryTheDataHoldsGrowsUntilItIsNot)
{
    // Every boundary of the next seconds is in the data.
    std::string data;
    const long long now = static_cast<long long>(std::time(nullptr));
    for (long long t = now; t < now + 5; ++t)
        data += "--" + std::to_string(t) + "--";
    const std::vector<unsigned char> bytes(data.begin(), data.end());
    const std::wstring boundary = MultipartBody::Boundary(bytes, 0);
    const std::string narrow(boundary.begin(), boundary.end());
    EXPECT_EQ(data.find(narrow), std::string::npos);
    EXPECT_GT(narrow.size(), 2 + std::to_string(now).size() + 2);
    // Data that does not hold it keeps the plain form.
    const std::wstring plain = MultipartBody::Boundary(std::vector<unsigned char>{'x'}, 0);
    EXPECT_EQ(plain.substr(plain.size() - 2), L"--");
    MultipartPart part;
    part.base64Transfer = true;
    const MultipartBody body(part, data);
    const std::string used(body.BoundaryText().begin(), body.BoundaryText().end());
    EXPECT_EQ(data.find(used), std::string::npos);
}
