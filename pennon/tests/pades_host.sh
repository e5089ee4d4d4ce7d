#!/bin/sh
# pades_host.sh <host> <library> <TSA PKI folder> <TSA server script> <font>
# Makes the signer's PKCS#12 file and a PDF file, starts the local TSA, runs
# the C host, then checks what it left with qpdf, pdfsig and openssl.
set -u
host=$1 library=$2 pki=$3 server=$4 font=$5
work=$(mktemp -d)
tsa_pid=
cleanup() {
    [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
cd "$work" || exit 2

# The signer under a CA of its own.
printf '[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n[leaf]\nkeyUsage=critical,digitalSignature\n' > ext.cnf
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj "/CN=Host CA" -days 5 -config ext.cnf \
    -extensions ca -out ca.crt 2>/dev/null || fail "CA"
openssl req -newkey rsa:2048 -nodes -keyout signer.key -subj "/CN=Host Signer" -out signer.csr 2>/dev/null || fail "request"
openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -set_serial 3 -days 5 -sha256 -extfile ext.cnf \
    -extensions leaf -out signer.crt 2>/dev/null || fail "certificate"
openssl pkcs12 -export -inkey signer.key -in signer.crt -passout pass:secret -out signer.p12 || fail "PKCS#12"

# Two pages, through qpdf so that offsets are its own.
content='BT /F1 24 Tf 72 720 Td (Host) Tj ET'
cat > plain.pdf <<PDF
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >> endobj
4 0 obj << /Length ${#content} >> stream
$content
endstream endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >> endobj
6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
trailer << /Root 1 0 R >>
%%EOF
PDF
qpdf plain.pdf input.pdf 2>/dev/null; [ -s input.pdf ] || fail "qpdf could not write the input"

# The TSA announces its port on its first line.
mkfifo tsa.out
python3 "$server" "$pki" > tsa.out &
tsa_pid=$!
read -r accept < tsa.out || fail "no TSA"
exec 3< tsa.out
port=${accept##*:}
"$host" "$library" "$work" "http://127.0.0.1:$port/tsa" "$font" || fail "the C host"

for file in invisible.pdf visible.pdf stamped.pdf; do
    qpdf --check "$file" > qpdf.log 2>&1 || { cat qpdf.log; fail "qpdf --check $file"; }
    pdfsig "$file" > pdfsig.log 2>&1 || { cat pdfsig.log; fail "pdfsig $file"; }
    valid=$(grep -c "Signature is Valid." pdfsig.log)
    [ "$valid" -ge 1 ] || { cat pdfsig.log; fail "pdfsig: $file not valid"; }
done
openssl ts -verify -data docts-ranges.bin -in docts-token.der -token_in -CAfile "$pki/root.pem" \
    -untrusted "$pki/tsa.pem" > ts.log 2>&1 || { cat ts.log; fail "openssl ts -verify of the document time stamp"; }
openssl cms -verify -binary -inform DER -in cosigned.der -CAfile ca.crt -purpose any -out verified.bin \
    > cms.log 2>&1 || { cat cms.log; fail "openssl cms -verify of the co-signed CMS"; }
cmp -s verified.bin content.bin || fail "the co-signed CMS holds other content"
signers=$(openssl cms -cmsout -print -inform DER -in cosigned.der | grep -c "signatureAlgorithm:")
[ "$signers" -eq 2 ] || fail "the co-signed CMS has $signers signers"
echo "PAdES host checks passed"
