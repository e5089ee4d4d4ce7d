#!/bin/sh
# Test PKI of the time-stamp and HTTP tests: a root CA with a TSA certificate,
# a TLS server certificate for 127.0.0.1 and localhost,
# a foreign CA, a client certificate, and the TSA configuration, in the
# (new, empty) folder given (made once a build by fixture-once.sh).
set -e
dir=$1
mkdir -p "$dir"
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
ca() { # name subject
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -subj "$2" -days 30 -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
leaf() { # name subject issuer extensions days
  key "$1.key"
  openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"
  printf '%s\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days "$5" \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
ca root "/C=CZ/O=Tarnel Test/CN=Test Root"
ca foreign "/C=CZ/O=Elsewhere/CN=Foreign Root"
leaf tsa "/C=CZ/O=Tarnel Test/CN=Test TSA" root "extendedKeyUsage=critical,timeStamping
keyUsage=critical,digitalSignature
subjectKeyIdentifier=hash" 30
# Certificates of the same root that no TSA may sign with: one for e-mail
# only, one whose timeStamping usage is not critical, one with a second
# usage; and a twin of the TSA's (its key, issuer and serial number, another
# subject) that a token's signing-certificate attribute may name instead.
leaf tsa-email "/C=CZ/O=Tarnel Test/CN=Mail Signer" root "extendedKeyUsage=emailProtection
keyUsage=critical,digitalSignature" 30
leaf tsa-noncritical "/C=CZ/O=Tarnel Test/CN=Non-critical TSA" root "extendedKeyUsage=timeStamping
keyUsage=critical,digitalSignature" 30
leaf tsa-extra "/C=CZ/O=Tarnel Test/CN=Two-purpose TSA" root "extendedKeyUsage=critical,timeStamping,emailProtection
keyUsage=critical,digitalSignature" 30
openssl req -new -key tsa.key -subj "/C=CZ/O=Tarnel Test/CN=Test TSA Twin" -out tsa-twin.csr
openssl x509 -req -in tsa-twin.csr -CA root.pem -CAkey root.key -days 30 -extfile tsa.ext \
  -set_serial "0x$(openssl x509 -in tsa.pem -noout -serial | cut -d= -f2)" -out tsa-twin.pem 2>/dev/null
# A twin of the root (its name and key, another serial number) that a
# token's signing-certificate attribute may name beside the TSA instead.
openssl req -x509 -new -key root.key -subj "/C=CZ/O=Tarnel Test/CN=Test Root" -days 30 -set_serial 0x7E57 \
  -out root-twin.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
leaf server "/CN=localhost" root "subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth" 30
leaf other "/CN=other.example" root "subjectAltName=DNS:other.example
extendedKeyUsage=serverAuth" 30
leaf client "/CN=Test Client" root "extendedKeyUsage=clientAuth" 30
echo 01 > tsaserial
cat > ts.cnf <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = .
serial = ./tsaserial
crypto_device = builtin
signer_cert = ./tsa.pem
certs = ./root.pem
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.5.1
other_policies = 1.2.3.4.5.2
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
# The same TSA naming its certificate in a version 1 attribute (SHA-1).
sed 's/^ess_cert_id_alg = sha256$/ess_cert_id_alg = sha1/' ts.cnf > ts-v1.cnf
echo hello > hello.txt
# A certificate with the extensions the certificate views read, its key
# encrypted and as PKCS#12, and an RSA key.
leaf views "/C=CZ/O=Tarnel Test/serialNumber=Qel - 12345/CN=Views" root "extendedKeyUsage=serverAuth,timeStamping
keyUsage=digitalSignature,nonRepudiation,keyAgreement,decipherOnly
certificatePolicies=1.2.3.4.5.10,1.2.3.4.5.11
authorityInfoAccess=OCSP;URI:http://ocsp.example/,caIssuers;URI:http://ca.example/ca.cer
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid" 30
openssl pkey -in views.key -aes256 -passout pass:secret -out views-enc.key
openssl pkcs12 -export -in views.pem -inkey views.key -passout pass:secret -out views.p12
# One whose MAC asks for more key derivation work than the libraries
# accept (SHA-256 past 4,000,000 iterations).
openssl pkcs12 -export -in views.pem -inkey views.key -passout pass:secret -keypbe NONE -certpbe NONE \
  -iter 4000001 -out views-bigmac.p12
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
# The server's key with a certificate that expired yesterday.
cp server.key expired.key
openssl x509 -req -in server.csr -CA root.pem -CAkey root.key -CAcreateserial -days -1 \
  -extfile server.ext -out expired.pem 2>/dev/null
# Test keys and key files, read by the peers of whoever runs the tests over
# this PKI (a user over root's build too): readable by all.
chmod a+r ./*.key ./*.p12
