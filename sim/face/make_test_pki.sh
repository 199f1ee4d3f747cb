#!/bin/sh
# Test certificate authorities and server certificates for the simulated installation server.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
subj() { printf '/O=Kelvanto test/CN=%s' "$1"; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "$(subj 'Test CA')" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 3650 -subj "$(subj 'Other CA')" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "$(subj localhost)" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > san.ext

openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 825 -extfile san.ext -out server.pem 2>/dev/null
openssl x509 -req -in server.csr -CA other-ca.pem -CAkey other-ca.key -CAcreateserial -days 825 -extfile san.ext -out wrong-ca-server.pem 2>/dev/null

# A certificate whose validity ended long ago needs the ca command, which takes explicit dates.
mkdir -p ca-db
: > ca-db/index.txt
printf '1000\n' > ca-db/serial
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
policy = any
default_md = sha256
copy_extensions = none
x509_extensions = server
[any]
commonName = supplied
[server]
subjectAltName = IP:127.0.0.1,DNS:localhost
CNF
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired-server.pem \
    -startdate 20200101000000Z -enddate 20210101000000Z -notext 2>/dev/null
