#!/usr/bin/env bash
# The example build through vsdiag-run in every language that GCC's catalog
# (gcc-12.mo) has here and glibc has a locale for, against the English
# (LC_ALL=C) run, line by line: the same entries, FILE(LINE) : KIND: or
# PROG: error:, KIND in English, at the same files and lines, in the same
# order and count, and the run's messages in its language. GCC, ld and
# make speak it as a user's desktop makes them: LANGUAGE and LANG, LC_ALL
# empty. The locales are made with localedef into a folder of the test's
# own (LOCPATH), never the machine's list. Prints a table per language;
# exits 77 (skipped) where the catalogs or glibc's locale sources are not
# installed (gcc-12-locales, locales).
# usage: translated_build_test.sh VSDIAG_RUN EXAMPLES_DIR
set -u
# Absolute, as the runs start from folders of their own.
run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)
locale_dir=${LOCALE_DIR:-/usr/share/locale}
i18n=${I18NPATH:-/usr/share/i18n}
# Whatever the test's caller speaks, each run names its own language.
unset LANGUAGE LANG ${!LC_*}

command -v localedef >/dev/null || { echo "SKIP: no localedef"; exit 77; }
[ -d "$i18n/locales" ] || { echo "SKIP: no locale sources in $i18n (locales)"; exit 77; }
languages=$(find "$locale_dir" -mindepth 3 -maxdepth 3 -path '*/LC_MESSAGES/gcc-12.mo' |
            awk -F/ '{ print $(NF - 2) }' | sort)
[ -n "$languages" ] || { echo "SKIP: no gcc-12.mo in $locale_dir (gcc-12-locales)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# glibc's locale for a catalog's language: the language's own where it
# names a country (zh_CN), else the country whose language it is first
# (de_DE), else the first locale of the language.
country_of() {
  case $1 in
    be) echo BY ;; da) echo DK ;; el) echo GR ;; ja) echo JP ;; sr) echo RS ;; sv) echo SE ;;
    uk) echo UA ;; vi) echo VN ;; *) tr '[:lower:]' '[:upper:]' <<<"$1" ;;
  esac
}
locale_of() {
  local language=$1 candidate
  case $language in *_*) candidate=$language ;; *) candidate=${language}_$(country_of "$language") ;; esac
  [ -f "$i18n/locales/$candidate" ] || candidate=$(cd "$i18n/locales" && ls | grep -E "^${language}_[A-Z]+$" | head -n 1)
  echo "$candidate"
}

mkdir -p "$work/locales" "$work/runs"
declare -A locale
for language in $languages; do
  locale[$language]=$(locale_of "$language")
  [ -n "${locale[$language]}" ] || continue
  localedef -i "${locale[$language]}" -f UTF-8 "$work/locales/${locale[$language]}.UTF-8" > "$work/localedef.$language" 2>&1 &
done
wait

# build NAME VARIABLE=VALUE...: the example through vsdiag-run in a copy
# of its own, run from the copy's parent, as a user runs make -C; its
# output, with the copy's folder and the linker's temporary objects named
# the same in every run, and its status.
build() {
  local name=$1
  shift
  mkdir -p "$work/runs/$name"
  cp -R "$examples" "$work/runs/$name/examples"
  rm -rf "$work/runs/$name/examples/out"
  (cd "$work/runs/$name" && env "$@" timeout 300 "$run" make -k -C examples > output 2>&1; echo $? > status)
  sed -E -e "s#$work/runs/$name#FOLDER#g" -e 's#[^ :]+/cc[A-Za-z0-9]+[.]o#OBJECT#g' \
    "$work/runs/$name/output" > "$work/runs/$name/lines"
}

# entries FILE: the key of each entry, one a line: FILE(LINE) : KIND or
# PROG: error.
entries() {
  sed -nE -e 's/^(.+[(][0-9]+[)]) : (warning|error|fatal error|note): .*/\1 : \2/p' -e t \
    -e 's/^([^ :()]+): error: .*/\1: error/p' "$1"
}
entry_lines() {
  grep -E -e '^.+[(][0-9]+[)] : (warning|error|fatal error|note): ' -e '^[^ :()]+: error: ' "$1"
}

build C LC_ALL=C
declare -a ran=()
for language in $languages; do
  if [ -z "${locale[$language]}" ] || [ ! -d "$work/locales/${locale[$language]}.UTF-8" ]; then
    echo "no glibc locale for $language: $(head -n 1 "$work/localedef.$language" 2>/dev/null)"
    continue
  fi
  ran+=("$language")
  build "$language" LANGUAGE="$language" LANG="${locale[$language]}.UTF-8" LC_ALL= \
    LOCPATH="$work/locales" &
done
wait

entries "$work/runs/C/lines" > "$work/runs/C/entries"
entry_lines "$work/runs/C/lines" > "$work/runs/C/entry_lines"
english_entries=$(wc -l < "$work/runs/C/entries")
[ "$english_entries" -gt 0 ] || fail "the English run lists no entry: $(head -n 5 "$work/runs/C/output")"

printf '%-8s %-12s %7s %12s %10s %10s\n' language locale entries "as English" translated "lines in"
printf '%-8s %-12s %7s %12s %10s %10s\n' "" "" "" "(of $english_entries)" entries language
for language in "${ran[@]}"; do
  dir=$work/runs/$language
  entries "$dir/lines" > "$dir/entries"
  entry_lines "$dir/lines" > "$dir/entry_lines"
  count=$(wc -l < "$dir/entries")
  # The English run's entries that the run lists too, in the same order.
  diff "$work/runs/C/entries" "$dir/entries" > "$dir/diff"
  same=$((english_entries - $(grep -c '^<' "$dir/diff")))
  # Entries, and lines, that the English run does not print.
  translated_entries=$(grep -cvxF -f "$work/runs/C/entry_lines" "$dir/entry_lines")
  translated=$(grep -cvxF -f "$work/runs/C/lines" "$dir/lines")
  printf '%-8s %-12s %7d %12d %10d %10d\n' "$language" "${locale[$language]}" "$count" "$same" \
    "$translated_entries" "$translated"
  if [ -s "$dir/diff" ]; then
    fail "$language: not the English run's entries (< English, > $language):"
    sed 's/^/    /' "$dir/diff" | head -n 20
  fi
  [ "$(cat "$dir/status")" = "$(cat "$work/runs/C/status")" ] ||
    fail "$language: vsdiag-run's status $(cat "$dir/status"), the English run's $(cat "$work/runs/C/status")"
  # The locale took: something is in the language.
  [ "$translated" -gt 0 ] || fail "$language: no line in the language; did LANGUAGE and LANG take?"
done
[ "${#ran[@]}" -gt 0 ] || fail "no language had a locale"
[ "$failed" -eq 0 ] && echo "ok: ${#ran[@]} languages, $english_entries entries each"
exit "$failed"
