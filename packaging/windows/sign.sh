#!/bin/sh
# Signs a Windows program or package (velmora.exe, velmora.msi) in place with
# Authenticode, SHA-256, by osslsigncode:
#
#   sign.sh CERTIFICATE.p12 FILE
#
# The PKCS#12 file holds the certificate (with its chain) and the private key;
# its password comes from VELMORA_SIGN_PASSWORD (empty when unset) and is
# handed to osslsigncode in a file, not on its command line. With
# VELMORA_SIGN_TIMESTAMP_URL set, the signature is timestamped there (RFC 3161),
# so that it stays valid after the certificate expires.
set -eu
[ $# -eq 2 ] || { echo "usage: sign.sh CERTIFICATE.p12 FILE" >&2; exit 2; }
pkcs12=$1 file=$2
[ -r "$pkcs12" ] || { echo "sign.sh: cannot read $pkcs12" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077
printf '%s' "${VELMORA_SIGN_PASSWORD:-}" >"$work/password"
set -- -pkcs12 "$pkcs12" -readpass "$work/password" -h sha256 -n Velmora
[ -n "${VELMORA_SIGN_TIMESTAMP_URL:-}" ] && set -- "$@" -ts "$VELMORA_SIGN_TIMESTAMP_URL"
name=$(basename "$file")
osslsigncode sign "$@" -in "$file" -out "$work/$name" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; echo "sign.sh: could not sign $file" >&2; exit 1; }
# The signed file takes the place of the unsigned one, keeping its mode.
cat "$work/$name" >"$file"
echo "signed $file"
