#!/bin/sh
# Makes a certificate authority of the test's own and a server certificate
# it signs for the given host names: ca.pem, server.pem and server.key in
# the folder. Usage: make_test_certificates.sh FOLDER NAME...
set -eu
folder=$1
shift
names=""
for name in "$@"; do
  names="${names:+$names,}DNS:$name"
done
cd "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kesmo Test Authority" \
  -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
