// Files of the PAdES tests, made at test time: a signer's key and
// certificate under a test CA as a PKCS#12 file, small PDF files, and what
// a signed file's ByteRange names (the signed bytes, the DER in the hole).
#pragma once

#include <testsupport/OpenSslCli.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PadesTest {

using TestSupport::Bytes;

// In `dir`: ca.crt, signer.pem (key), signer.crt and signer.p12 (password
// "secret"); false (with a test failure) when openssl failed.
bool MakeSigner(const TestSupport::TempDir& dir);

// A classic PDF file of that many pages with a correct cross-reference table,
// with the extra objects after the pages' (numbered from 4 + 2 * pages).
std::string SimplePdf(int pages, const std::vector<std::string>& extra = {});
// A one-page file of at least `bytes` bytes that ends in streams whose
// Length is the next object, the last one's missing: every stream's Length
// is a chain through all the streams after it, and none is an integer.
std::string ChainedLengthPdf(size_t bytes);

// A one-page file with a cross-reference stream that ends in `links` object
// streams, each holding one integer that the object stream before it takes
// for its N (with `first`, for its First); the last one's is direct, so every
// object reads. With `inDss` the catalog's DSS lists every packed integer
// among its Certs.
std::string ChainedObjectStreamPdf(int links, bool first, bool inDss);

std::string Base64(const Bytes& bytes);
std::string Base64(const std::string& bytes);
Bytes FromBase64(const char* text);

// The offsets and lengths of the n-th ByteRange of the file (in file order;
// -1 the last), empty when there is none.
std::vector<std::pair<long, long>> ByteRange(const std::string& file, int n = -1);
// The bytes the ranges name, concatenated.
std::string SignedBytes(const std::string& file, const std::vector<std::pair<long, long>>& ranges);
// The DER in the Contents hole between the two ranges, without the zero
// bytes after it.
std::string ContentsDer(const std::string& file, const std::vector<std::pair<long, long>>& ranges);

} // namespace PadesTest
