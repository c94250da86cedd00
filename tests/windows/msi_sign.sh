#!/usr/bin/env bash
# Authenticode signing of velmora.exe and velmora.msi (packaging/windows/
# sign.sh) with a certificate made here: a test CA and a code-signing
# certificate it issued, in a PKCS#12 file with a password. osslsigncode
# accepts both signed files against that CA, and refuses them unsigned,
# against another CA, and the program with a byte changed; a wrong password
# signs nothing.
#
#   msi_sign.sh SIGN_SCRIPT VELMORA_EXE VELMORA_MSI
set -euo pipefail
sign=$(realpath "$1")
exe=$(realpath "$2")
package=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work"

# A CA and a code-signing certificate of its (and another CA, trusted by no one).
ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" -keyout "$2.key" -out "$2.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
ca "Velmora Test CA" ca
ca "Another Test CA" other
openssl req -newkey rsa:2048 -nodes -subj "/CN=Velmora Test Signer" -keyout signer.key -out signer.csr 2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout pass:test-password \
  -out signer.p12
[ -s signer.p12 ] || fail "no test certificate"

cp "$exe" velmora.exe
cp "$package" velmora.msi
verify() { osslsigncode verify -CAfile "$2" -in "$1" >"$1.$(basename "$2").log" 2>&1; }
for file in velmora.exe velmora.msi; do
  ! verify "$file" ca.pem || fail "unsigned $file verified"
  ! VELMORA_SIGN_PASSWORD=wrong "$sign" signer.p12 "$file" 2>/dev/null || fail "$file signed with a wrong password"
  cmp -s "$file" "$( [ "$file" = velmora.exe ] && echo "$exe" || echo "$package")" ||
    fail "a failed signing changed $file"
  VELMORA_SIGN_PASSWORD=test-password "$sign" signer.p12 "$file" || fail "$file could not be signed"
  verify "$file" ca.pem || { cat "$file.ca.pem.log"; fail "signed $file does not verify against the test CA"; }
  grep -q 'Signature verification: ok' "$file.ca.pem.log" || fail "osslsigncode did not say ok for $file"
  grep -q 'Velmora Test Signer' "$file.ca.pem.log" || fail "$file is not signed by the test signer"
  ! verify "$file" other.pem || fail "signed $file verified against another CA"
  echo "$file: signed and verified ($(grep -m1 -i 'digest algorithm' "$file.ca.pem.log" || true))"
done
# A changed byte of the signed program breaks its signature.
cp velmora.exe changed.exe
printf '\xff' | dd of=changed.exe bs=1 seek=1100 conv=notrunc status=none
! verify changed.exe ca.pem || fail "velmora.exe verified with a byte of its code changed"
# The signed package is still a package: its tables read as before.
[ "$(msiinfo export velmora.msi Property | tr -d '\r' | awk -F'\t' '$1 == "ProductName" { print $2 }')" = Velmora ] ||
  fail "the signed velmora.msi cannot be read"
msiinfo streams velmora.msi | grep -q 'DigitalSignature' || fail "no signature stream in velmora.msi"
echo "PASS"
