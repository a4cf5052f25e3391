#!/usr/bin/env bash
# Makes the AES-CTR test vectors of the deciphering tests with OpenSSL's own
# command-line tool: random keys and IVs, PKCS#7 padding added by hand (the
# tool does not pad in counter mode), Base64 and hexadecimal cipher text.
# Writes tests/fixtures/crypto/vectors.json.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/tests/fixtures/crypto/vectors.json"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

vector() { # name plain-hex key-hex iv-hex(15 or 16 bytes) form
  local name="$1" plain="$2" key="$3" iv="$4" form="$5"
  printf '%s' "$plain" | xxd -r -p > "$tmp/plain"
  local n pad
  n=$(stat -c%s "$tmp/plain"); pad=$((16 - n % 16))
  for _ in $(seq "$pad"); do printf "\\x$(printf '%02x' "$pad")" >> "$tmp/plain"; done
  # The counter block is the IV followed by zero bytes.
  local block="$iv"
  while [ "${#block}" -lt 32 ]; do block="${block}00"; done
  openssl enc -aes-256-ctr -K "$key" -iv "$block" -nopad -in "$tmp/plain" -out "$tmp/cipher"
  local text
  if [ "$form" = base64 ]; then text=$(base64 -w0 "$tmp/cipher"); else text=$(xxd -p "$tmp/cipher" | tr -d '\n'); fi
  printf '  {"name": "%s", "form": "%s", "key": "%s", "iv": "%s", "cipher": "%s", "plain_hex": "%s"}' \
    "$name" "$form" "$key" "$iv" "$text" "$plain"
}

hex() { printf '%s' "$1" | xxd -p | tr -d '\n'; }

{
  echo "["
  vector "iv16 base64 three blocks" "$(hex 'placeholder-middleware-access-key-0001')" "$(openssl rand -hex 32)" "$(openssl rand -hex 16)" base64; echo ","
  vector "iv15 base64 two blocks" "$(hex 'backend-key-of-26-bytes-ab')" "$(openssl rand -hex 32)" "$(openssl rand -hex 15)" base64; echo ","
  vector "iv15 hex four blocks" "$(hex 'https://helpdesk.invalid/api/v2/tickets-and-more-text')" "$(openssl rand -hex 32)" "$(openssl rand -hex 15)" hex; echo ","
  vector "iv15 hex three blocks" "$(hex 'Basic dXNlcjpwYXNzd29yZA==xxxxxxxxx')" "$(openssl rand -hex 32)" "$(openssl rand -hex 15)" hex; echo ","
  vector "exact block gets a whole padding block" "$(hex '0123456789abcdef')" "$(openssl rand -hex 32)" "$(openssl rand -hex 16)" base64; echo ","
  vector "counter carries over the low bytes" "$(hex 'a text long enough to need three counter blocks!')" "$(openssl rand -hex 32)" "0011223344556677ffffffffffffffff" hex; echo ","
  vector "malformed utf-8 inside" "41c3284280e282ff43" "$(openssl rand -hex 32)" "$(openssl rand -hex 15)" base64; echo ","
  vector "empty text" "" "$(openssl rand -hex 32)" "$(openssl rand -hex 16)" hex
  echo
  echo "]"
} > "$out"
echo "wrote $out"
