#!/bin/sh
# Makes the test PKI of the crypto library's tests into the folder $1.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
rm -f done

cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
certificatePolicies = 1.3.6.1.4.1.58213.1.1

[full]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation,keyEncipherment,decipherOnly
extendedKeyUsage = serverAuth,clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
authorityInfoAccess = OCSP;URI:http://ocsp1.example.test/,caIssuers;URI:http://ca.example.test/ca.crt,OCSP;URI:http://ocsp2.example.test/
certificatePolicies = 1.3.6.1.4.1.58213.1.2,2.5.29.32.0
subjectAltName = email:user@example.test,DNS:host.example.test,URI:http://example.test/,IP:192.0.2.7,RID:1.2.3.4
nsComment = "Test comment"
# QcCompliance, QcSSCD, QcType esign and an unknown statement.
1.3.6.1.5.5.7.1.3 = DER:30313008060604008E4601013008060604008E4601043013060604008E4601063009060704008E46010601300606042A030405
1.3.6.1.4.1.58213.4.3 = DER:1A053132333435
1.3.6.1.4.1.58213.4.7 = DER:30120C0449442D310201020101FF0C0450726F64

[eku]
extendedKeyUsage = 1.3.6.1.5.5.7.3.1,1.3.6.1.5.5.7.3.2,1.3.6.1.5.5.7.3.4
keyUsage = digitalSignature
CNF

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key 2>/dev/null
openssl req -new -x509 -key ca.key -sha256 -days 3650 -subj "/C=CZ/O=Qel Test/CN=Qel Standard Test CA" \
    -set_serial 1 -extensions ca -config ext.cnf -out ca.pem 2>/dev/null

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ecca.key 2>/dev/null
openssl req -new -x509 -key ecca.key -sha384 -days 3650 -subj "/C=CZ/O=Other/CN=EC Test CA" \
    -set_serial 2 -extensions ca -config ext.cnf -out ecca.pem 2>/dev/null

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out leaf.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.key 2>/dev/null

req() { openssl req -new -key "$1" -subj "$2" -utf8 -multivalue-rdn -out "$3" 2>/dev/null; }
req leaf.key "/C=CZ/O=A/O=B/OU=Unit\, One/serialNumber=QEL - 1234/CN=Žluťoučký kůň/emailAddress=user@example.test" full.csr
openssl x509 -req -in full.csr -CA ca.pem -CAkey ca.key -set_serial 255 -days 365 -sha256 \
    -extfile ext.cnf -extensions full -out full.pem 2>/dev/null

req leaf.key "/CN=Version One/serialNumber=CZ1234" v1.csr
openssl x509 -req -in v1.csr -CA ca.pem -CAkey ca.key -set_serial 0x0102030405060708090A0B0C0D0E0F10 \
    -days 365 -sha256 -out v1.pem 2>/dev/null

req leaf.key "/CN=Pss Signed+OU=Multi" pss.csr
openssl x509 -req -in pss.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 365 -sha256 \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -extfile ext.cnf -extensions eku -out pss.pem 2>/dev/null

req leaf.key "/CN=Pss Default" pssdefault.csr
openssl x509 -req -in pssdefault.csr -CA ca.pem -CAkey ca.key -set_serial 4 -days 365 -sha1 \
    -sigopt rsa_padding_mode:pss -out pssdefault.pem 2>/dev/null

req ec.key "/CN=Ec Signed" ecleaf.csr
openssl x509 -req -in ecleaf.csr -CA ecca.pem -CAkey ecca.key -set_serial 5 -days 365 -sha384 \
    -extfile ext.cnf -extensions eku -out ecleaf.pem 2>/dev/null

req leaf.key "/CN=Md5 Signed" md5.csr
openssl x509 -req -in md5.csr -CA ca.pem -CAkey ca.key -set_serial 6 -days 365 -md5 -out md5.pem 2>/dev/null

for c in ca ecca full v1 pss pssdefault ecleaf md5; do
    openssl x509 -in $c.pem -outform DER -out $c.der
done

# Keys and PKCS#12 files.
openssl pkcs12 -export -inkey leaf.key -in full.pem -passout pass:secret -out leaf.p12 2>/dev/null
openssl pkcs12 -export -inkey ec.key -in ecleaf.pem -passout pass:secret -out ec.p12 2>/dev/null
openssl pkcs12 -export -nokeys -in ca.pem -passout pass:secret -out nokey.p12 2>/dev/null
# Files that ask for more key derivation work than the library accepts:
# a MAC of SHA-256 past 4,000,000 iterations, a key of PBKDF2-HMAC-SHA256
# past 1,333,333.
openssl pkcs12 -export -inkey leaf.key -in full.pem -passout pass:secret -keypbe NONE -certpbe NONE \
    -iter 4000001 -out bigmac.p12 2>/dev/null
openssl pkcs12 -export -inkey leaf.key -in full.pem -passout pass:secret -nomaciter -certpbe NONE \
    -iter 2000001 -out bigkey.p12 2>/dev/null
openssl pkey -in leaf.key -aes256 -passout pass:secret -out leaf-enc.key 2>/dev/null
openssl rsa -in leaf.key -aes128 -traditional -passout pass:secret -out leaf-trad.key 2>/dev/null
# A chain: root -> intermediate -> leaves, issued by "openssl ca" with fixed
# dates, with CRLs of both CAs and OCSP answers of the intermediate, both
# current for ten years: the PKI is made once per build, not per test run.
mkdir -p chain
(
cd chain
cat > ca.cnf <<'CNF'
[ca]
default_ca = this
[this]
dir = .
database = $dir/$ENV::CADB
new_certs_dir = $dir/issued
serial = $dir/$ENV::CADB.serial
crlnumber = $dir/$ENV::CADB.crlnumber
default_md = sha256
default_crl_days = 3650
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[v3_leaf]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[crl_ext]
authorityKeyIdentifier = keyid
CNF
mkdir -p issued
for db in root inter; do : > $db.db; echo 1000 > $db.db.serial; echo 10 > $db.db.crlnumber; done
key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
key root.key; key inter.key; key leaf.key
openssl req -new -key root.key -subj "/CN=Qel Chain Root" -out root.csr 2>/dev/null
CADB=root.db openssl ca -batch -config ca.cnf -selfsign -keyfile root.key -in root.csr -extensions v3_ca \
    -startdate 20200101000000Z -enddate 20400101000000Z -out root.pem 2>/dev/null
openssl req -new -key inter.key -subj "/CN=Qel Chain Intermediate" -out inter.csr 2>/dev/null
CADB=root.db openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -in inter.csr -extensions v3_ca \
    -startdate 20200101000000Z -enddate 20390101000000Z -out inter.pem 2>/dev/null
issue() { # name, start, end
    openssl req -new -key leaf.key -subj "/CN=Qel Chain $1" -out "$1.csr" 2>/dev/null
    CADB=inter.db openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in "$1.csr" \
        -extensions v3_leaf -startdate "$2" -enddate "$3" -out "$1.pem" 2>/dev/null
}
issue good 20210101000000Z 20350101000000Z
issue revoked 20210101000000Z 20350101000000Z
issue expired 20210101000000Z 20220101000000Z
issue unknown 20210101000000Z 20350101000000Z
CADB=inter.db openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -revoke revoked.pem \
    -crl_reason keyCompromise 2>/dev/null
CADB=inter.db openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -gencrl -crlexts crl_ext \
    -out inter.crl.pem 2>/dev/null
CADB=root.db openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -gencrl -crlexts crl_ext \
    -out root.crl.pem 2>/dev/null
for c in inter root; do openssl crl -in $c.crl.pem -outform DER -out $c.crl.der; done
for c in root inter good revoked expired unknown; do openssl x509 -in $c.pem -outform DER -out $c.der; done
# OCSP answers of the intermediate; "unknown" is not in the index.
grep -v "CN=Qel Chain unknown" inter.db > inter.ocsp.db
for c in good revoked unknown; do
    openssl ocsp -issuer inter.pem -cert $c.pem -no_nonce -reqout $c.ocsp.req 2>/dev/null
    openssl ocsp -index inter.ocsp.db -CA inter.pem -rsigner inter.pem -rkey inter.key -reqin $c.ocsp.req \
        -ndays 3650 -respout $c.ocsp.der 2>/dev/null
done
openssl ocsp -issuer inter.pem -cert good.pem -cert revoked.pem -no_nonce -reqout two.ocsp.req 2>/dev/null
openssl ocsp -index inter.ocsp.db -CA inter.pem -rsigner inter.pem -rkey inter.key -reqin two.ocsp.req \
    -ndays 3650 -respout two.ocsp.der 2>/dev/null
cat good.pem inter.pem root.pem > bundle.pem
# A time-stamping authority of the intermediate, and one whose certificate
# has no timeStamping purpose; tokens are made by the tests.
cat >> ca.cnf <<'CNF'
[v3_tsa]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
cat > ts.cnf <<'CNF'
[tsa]
default_tsa = tsa_section
[tsa_section]
serial = $ENV::TSA_SERIAL
crypto_device = builtin
default_policy = 1.3.6.1.4.1.58213.9.1
signer_digest = sha256
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
ess_cert_id_chain = no
CNF
key tsa.key
openssl req -new -key tsa.key -subj "/CN=Qel Chain TSA" -out tsa.csr 2>/dev/null
CADB=inter.db openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in tsa.csr \
    -extensions v3_tsa -startdate 20210101000000Z -enddate 20350101000000Z -out tsa.pem 2>/dev/null
echo 01 > tsa.serial
# A CA below the intermediate and the same CA (name and key) certified by the
# root as well, with a leaf of its own: two paths for one leaf.
: > sub.db; echo 1000 > sub.db.serial; echo 10 > sub.db.crlnumber
key sub.key
openssl req -new -key sub.key -subj "/CN=Qel Chain Sub" -out sub.csr 2>/dev/null
CADB=inter.db openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in sub.csr -extensions v3_ca \
    -startdate 20210101000000Z -enddate 20360101000000Z -out sub.pem 2>/dev/null
CADB=root.db openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -in sub.csr -extensions v3_ca \
    -startdate 20210101000000Z -enddate 20360101000000Z -out subx.pem 2>/dev/null
openssl req -new -key leaf.key -subj "/CN=Qel Chain deep" -out deep.csr 2>/dev/null
CADB=sub.db openssl ca -batch -config ca.cnf -cert sub.pem -keyfile sub.key -in deep.csr -extensions v3_leaf \
    -startdate 20220101000000Z -enddate 20350101000000Z -out deep.pem 2>/dev/null
)
# Test keys and files, read by the tests of whoever runs them over this PKI
# (a user over root's build too): readable by all.
chmod -R a+rX .
touch done
