#!/usr/bin/env bash
# src/translations.cpp against the message catalogs installed here:
# regenerated from them, it must come out the same. Its header names the
# packages' versions it was made from; other versions with the same
# messages (a security update of the package) are only noted. Skipped (77)
# where the catalogs or gettext's tools are not installed.
# usage: translation_catalogs_test.sh SOURCE_DIR
set -u
source_dir=$1
locale_dir=${LOCALE_DIR:-/usr/share/locale}
for tool in msgunfmt msgconv; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool (gettext)"; exit 77; }
done
for catalog in gcc-12 ld make; do
  compgen -G "$locale_dir/*/LC_MESSAGES/$catalog.mo" >/dev/null ||
    { echo "SKIP: no $catalog.mo in $locale_dir (gcc-12-locales, binutils, make)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$source_dir/scripts/make_translations.sh" "$work/translations.cpp" || { echo "FAIL: the generator failed"; exit 1; }
# The file from its first #include on: the header's comment names versions.
body() { sed -n '/^#include/,$p' "$1"; }
if ! diff -u <(body "$source_dir/src/translations.cpp") <(body "$work/translations.cpp") > "$work/diff"; then
  echo "FAIL: src/translations.cpp is not what the installed catalogs give; rerun scripts/make_translations.sh:"
  head -n 40 "$work/diff"
  exit 1
fi
if ! cmp -s "$source_dir/src/translations.cpp" "$work/translations.cpp"; then
  echo "note: the same messages, from other versions of the packages than src/translations.cpp names:"
  diff "$source_dir/src/translations.cpp" "$work/translations.cpp" | sed -n 's/^> /  /p'
fi
languages=$(grep -c '^    {"[^"]*",$' "$work/translations.cpp")
echo "ok: src/translations.cpp matches the catalogs" \
     "($(( $(grep -c '^    [{"]' "$work/translations.cpp") - languages )) entries in $languages languages)"
