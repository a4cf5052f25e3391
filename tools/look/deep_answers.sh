#!/usr/bin/env bash
# Answers nested 200,000 levels deep (400 KB, under the size cap): the
# signed-in start whose account summary carries one in "profile", and a
# sign-in whose answer carries one in "user". Each must end as an unreadable
# answer does, the window up and answering.
#   tools/look/deep_answers.sh [OUTDIR]   (after a test build; default /tmp/look-deep)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="${1:-/tmp/look-deep}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$repo" "$work" <<'PY'
import json, sys
repo, work = sys.argv[1:]
deep = "[" * 200000 + "]" * 200000
for name, path, body in [
    ("signed_in", "//api/search-page", '{"status":"success","data":{"profile":%s,"total_credit":3}}'),
    ("auth", "//api/login", '{"status":"success","user":%s}'),
]:
    with open(f"{repo}/tests/fixtures/standin/{name}.json") as f:
        scenario = json.load(f)
    for route in scenario["routes"]:
        if route["path"] == path:
            route.pop("body", None)
            route["body_file"] = name + "_deep.json"
    with open(f"{work}/{name}.json", "w") as f:
        json.dump(scenario, f)
    with open(f"{work}/{name}_deep.json", "w") as f:
        f.write(body % deep)
PY
LOOK_SCENARIO="$work/signed_in.json" "$here/signed_in.sh" "$out" start:"$here/deep_start_en.txt"
LOOK_SCENARIO="$work/auth.json" "$here/auth.sh" "$out" signin:"$here/deep_signin_en.txt"
