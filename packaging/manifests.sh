#!/usr/bin/env bash
# Writes the winget manifest (the multi-file form of manifest version
# 1.6.0: version, installer and default locale) and the Scoop manifest of a
# release's Windows zips into DIR, each zip named by the URL of the GitHub
# release vVERSION of REPOSITORY and by its SHA-256, and prints the names
# of the files written. A zip named *-win64.zip is the x64 one,
# *-win-arm64.zip the arm64 one; each holds vsdiag.exe and vsdiag-run.exe
# in a folder named after it, and both become commands.
# usage: packaging/manifests.sh VERSION OWNER/NAME DIR ZIP...
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: packaging/manifests.sh VERSION OWNER/NAME DIR ZIP..." >&2; exit 2; }
version=$1 repository=$2 dir=$3
shift 3
[[ $repository =~ ^[A-Za-z0-9-]+/[A-Za-z0-9._-]+$ ]] || { echo "not OWNER/NAME: $repository" >&2; exit 2; }
cd -P "$(dirname "$0")/.."
summary=$(sed -n 's/^project(vsdiag .*DESCRIPTION "\([^"]*\)".*/\1/p' CMakeLists.txt)
home=https://github.com/$repository
download=$home/releases/download/v$version
identifier=${repository%%/*}.vsdiag

sha256() { sha256sum "$dir/$1" | cut -d' ' -f1; }
winget_arch() { case $1 in *-win64.zip) echo x64 ;; *-win-arm64.zip) echo arm64 ;; *) return 1 ;; esac; }
scoop_arch() { case $1 in *-win64.zip) echo 64bit ;; *-win-arm64.zip) echo arm64 ;; *) return 1 ;; esac; }
for zip in "$@"; do
  [ -f "$dir/$zip" ] || { echo "no $zip in $dir" >&2; exit 1; }
  winget_arch "$zip" >/dev/null || { echo "$zip is neither *-win64.zip nor *-win-arm64.zip" >&2; exit 1; }
done

schema=https://aka.ms/winget-manifest
{
  echo "# yaml-language-server: \$schema=$schema.version.1.6.0.schema.json"
  echo "PackageIdentifier: $identifier"
  echo "PackageVersion: $version"
  echo "DefaultLocale: en-US"
  echo "ManifestType: version"
  echo "ManifestVersion: 1.6.0"
} > "$dir/$identifier.yaml"
{
  echo "# yaml-language-server: \$schema=$schema.installer.1.6.0.schema.json"
  echo "PackageIdentifier: $identifier"
  echo "PackageVersion: $version"
  echo "InstallerType: zip"
  echo "NestedInstallerType: portable"
  echo "Installers:"
  for zip in "$@"; do
    top=${zip%.zip}
    echo "- Architecture: $(winget_arch "$zip")"
    echo "  InstallerUrl: $download/$zip"
    echo "  InstallerSha256: $(sha256 "$zip" | tr a-f A-F)"
    echo "  NestedInstallerFiles:"
    for program in vsdiag vsdiag-run; do
      echo "  - RelativeFilePath: $top\\$program.exe"
      echo "    PortableCommandAlias: $program"
    done
  done
  echo "ManifestType: installer"
  echo "ManifestVersion: 1.6.0"
} > "$dir/$identifier.installer.yaml"
{
  echo "# yaml-language-server: \$schema=$schema.defaultLocale.1.6.0.schema.json"
  echo "PackageIdentifier: $identifier"
  echo "PackageVersion: $version"
  echo "PackageLocale: en-US"
  echo "Publisher: the vsdiag developers"
  echo "PackageName: vsdiag"
  echo "PackageUrl: $home"
  echo "License: MIT"
  echo "LicenseUrl: $home/blob/v$version/LICENSE"
  echo "ShortDescription: $summary"
  echo "ReleaseNotesUrl: $home/releases/tag/v$version"
  echo "ManifestType: defaultLocale"
  echo "ManifestVersion: 1.6.0"
} > "$dir/$identifier.locale.en-US.yaml"

{
  echo "{"
  echo "    \"version\": \"$version\","
  echo "    \"description\": \"$summary\","
  echo "    \"homepage\": \"$home\","
  echo "    \"license\": \"MIT\","
  echo "    \"architecture\": {"
  n=0
  for zip in "$@"; do
    n=$((n + 1))
    echo "        \"$(scoop_arch "$zip")\": {"
    echo "            \"url\": \"$download/$zip\","
    echo "            \"hash\": \"$(sha256 "$zip")\","
    echo "            \"extract_dir\": \"${zip%.zip}\""
    [ "$n" -eq $# ] && echo "        }" || echo "        },"
  done
  echo "    },"
  echo "    \"bin\": [\"vsdiag.exe\", \"vsdiag-run.exe\"]"
  echo "}"
} > "$dir/vsdiag.json"

printf '%s\n' "$identifier.yaml" "$identifier.installer.yaml" "$identifier.locale.en-US.yaml" vsdiag.json
