#!/usr/bin/env bash
# Prints the public key a development build in FOLDER is configured with, making the key pair
# the first time: FOLDER/publisher.key holds the secret key in the form vrx-publish uses
# (base64 of the 32-byte seed and the 32-byte public key), owner-only, so the build's own
# tool can sign for it (vrx-publish release ... --key FOLDER/publisher.key). Made with openssl,
# since the publisher's tool is not built yet when the build is configured.
set -euo pipefail
folder="$1"
mkdir -p "$folder"
secret="$folder/publisher.key"
public="$folder/publisher.pub"
if [[ ! -s "$secret" || ! -s "$public" ]]; then
    der="$(mktemp)"
    trap 'rm -f "$der"' EXIT
    openssl genpkey -algorithm ed25519 -outform DER -out "$der" 2>/dev/null
    # The DER encodings end with the 32-byte seed and the 32-byte public key.
    key="$(openssl pkey -inform DER -in "$der" -pubout -outform DER | tail -c 32 | base64 -w0)"
    (
        umask 077
        { tail -c 32 "$der"; printf '%s' "$key" | base64 -d; } | base64 -w0 >"$secret.tmp"
        echo >>"$secret.tmp"
        mv "$secret.tmp" "$secret"
    )
    echo "$key" >"$public"
fi
cat "$public"
