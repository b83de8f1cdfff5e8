#!/usr/bin/env bash
# src/translations.cpp against the message catalogs installed here:
# regenerated from them, it must come out the same. Skipped (77) where
# the catalogs or gettext's tools are not installed.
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
if ! diff -u "$source_dir/src/translations.cpp" "$work/translations.cpp" > "$work/diff"; then
  echo "FAIL: src/translations.cpp is not what the installed catalogs give; rerun scripts/make_translations.sh:"
  head -n 40 "$work/diff"
  exit 1
fi
echo "ok: src/translations.cpp matches the catalogs ($(grep -c '^    {message_source::' "$work/translations.cpp") entries)"
