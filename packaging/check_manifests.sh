#!/usr/bin/env bash
# Checks the winget and Scoop manifests that packaging/manifests.sh wrote
# into DIR against the schemas in packaging/schemas, written from the
# published ones, with ajv-cli (parsing the YAML with its js-yaml), and
# that a manifest with a broken hash is refused, so that a check that
# passes everything cannot pass here.
# usage: packaging/check_manifests.sh AJV DIR      (AJV: ajv-cli's dist/index.js)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: packaging/check_manifests.sh AJV DIR" >&2; exit 2; }
ajv=$(realpath -- "$1") dir=$(realpath -- "$2")
cd -P "$(dirname "$0")/schemas"
validate() { node "$ajv" validate --spec=draft7 --strict=true --all-errors -s "$1" -d "$2"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
for manifest in "$dir"/*.yaml; do
  [ -e "$manifest" ] || continue
  type=$(sed -n 's/^ManifestType: //p' "$manifest")
  validate "winget-$type-1.6.0.json" "$manifest"
  checked=$((checked + 1))
done
[ "$checked" -eq 3 ] || { echo "FAIL: $checked winget manifests in $dir, not the version, installer and locale ones"; exit 1; }
validate scoop.json "$dir/vsdiag.json"

# A hash one digit short is refused by each schema.
sed -E 's/^(  InstallerSha256: [0-9A-F]{63})[0-9A-F]$/\1/' "$dir"/*.installer.yaml > "$work/broken.yaml"
sed -E 's/("hash": "[0-9a-f]{63})[0-9a-f]"/\1"/' "$dir/vsdiag.json" > "$work/broken.json"
for pair in winget-installer-1.6.0.json:broken.yaml scoop.json:broken.json; do
  if validate "${pair%%:*}" "$work/${pair#*:}" >/dev/null 2>&1; then
    echo "FAIL: ${pair%%:*} passes a manifest with a short hash"; exit 1
  fi
done
echo "ok: the winget and Scoop manifests in $dir match their schemas, and a short hash is refused"
