#!/usr/bin/env bash
# Writes src/translations.cpp: the translations of GCC's, GNU ld's and GNU
# make's messages that vsdiag-run recognises, taken from the installed
# message catalogs (gcc-12.mo from gcc-12-locales, ld.mo from binutils,
# make.mo from make), every language each catalog has. The program reads
# no catalog when it runs, so the table is kept in the repository and
# tests/translation_catalogs_test.sh checks it against the catalogs where they are.
# Needs msgunfmt and msgconv (gettext).
# usage: scripts/make_translations.sh [OUTPUT]   (default: src/translations.cpp)
#        LOCALE_DIR=/usr/share/locale is where the catalogs are looked for.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$here/src/translations.cpp}
locale_dir=${LOCALE_DIR:-/usr/share/locale}

# The messages taken: SOURCE CATALOG "MSGID", the msgid escaped as in a PO
# file. A message a catalog does not translate is left out for that
# language; the English is the code's own.
wanted() {
  cat <<'EOF'
# GCC's diagnostic kinds, the marker after FILE:LINE[:COLUMN]: (collect2's
# and cc1's own lines too).
gcc gcc-12 "warning: "
gcc gcc-12 "error: "
gcc gcc-12 "fatal error: "

# ld's errors at a source place (%C: FILE:LINE or OBJECT:(SECTION+OFFSET),
# %D: the same without the function line, %H: the same with it), in the
# wording of ld 2.40 (%P: the program's name, %pB/%pT/%pA) and in the older
# one (%B/%T/%A) that catalogs made for older binutils still hold and those
# binutils print; the catalogs' translations of one are not the other's.
ld ld "%X%P: %C: undefined reference to `%pT'\n"
ld ld "%X%P: %D: more undefined references to `%pT' follow\n"
ld ld "%X%P: %C: multiple definition of `%pT'"
ld ld "; %D: first defined here"
ld ld "%X%P: %C: prohibited cross reference from %s to `%pT' in %s\n"
ld ld "%X%P: %C: variable '%pT' can't be auto-imported; please read the documentation for ld's --enable-auto-import for details\n"
ld ld "%X%H: dangerous relocation: %s\n"
ld ld "%X%H: reloc refers to symbol `%pT' which is not being output\n"
ld ld "%X%C: undefined reference to `%T'\n"
ld ld "%X%D: more undefined references to `%T' follow\n"
ld ld "%X%C: multiple definition of `%T'\n"
ld ld "%D: first defined here\n"
ld ld "%X%C: prohibited cross reference from %s to `%T' in %s\n"
ld ld "%C: variable '%T' can't be auto-imported. Please read the documentation for ld's --enable-auto-import for details.\n"
ld ld "%X%C: dangerous relocation: %s\n"
ld ld "%X%C: reloc refers to symbol `%T' which is not being output\n"
ld ld "%X%H: reloc refers to symbol `%T' which is not being output\n"
# ld writes an overflow as "%X%H:", untranslated, then one of these.
ld ld " relocation truncated to fit: %s against `%pT'"
ld ld " relocation truncated to fit: %s against symbol `%pT' defined in %pA section in %pB"
ld ld " relocation truncated to fit: %s against undefined symbol `%pT'"
ld ld " relocation truncated to fit: %s against `%T'"
ld ld " relocation truncated to fit: %s against symbol `%T' defined in %A section in %B"
ld ld " relocation truncated to fit: %s against undefined symbol `%T'"
ld ld " additional relocation overflows omitted from the output\n"
# The undefined references at an object place only (%pB: an object or an
# archive member with no section to name).
ld ld "%X%P: %pB: undefined reference to `%pT'\n"
ld ld "%X%P: %pB: more undefined references to `%pT' follow\n"
ld ld "%X%B: undefined reference to `%T'\n"
ld ld "%X%B: more undefined references to `%T' follow\n"
# The function line that %C writes before the first error in a function:
# context, not an error of its own. The catalogs have no separator-only
# msgid; ld's warnings ("%P: %C: warning: ...") are not errors, and are
# not taken.
ld ld "%pB: in function `%pT':\n"
ld ld "%B: In function `%T':\n"

# make's directory lines.
make make "%s: Entering directory '%s'\n"
make make "%s[%u]: Entering directory '%s'\n"
make make "%s: Leaving directory '%s'\n"
make make "%s[%u]: Leaving directory '%s'\n"
make make "%s: Entering an unknown directory\n"
make make "%s[%u]: Entering an unknown directory\n"
make make "%s: Leaving an unknown directory\n"
make make "%s[%u]: Leaving an unknown directory\n"
# make's fatal errors are "PLACE: *** TEXT.  Stop.", "*** " untranslated;
# with -k a missing rule is "PROG: *** TEXT." instead. The texts of those
# met in real makefiles follow.
make make ".  Stop.\n"
make make "%sNo rule to make target '%s'%s"
make make "%sNo rule to make target '%s', needed by '%s'%s"
make make "missing separator"
make make "missing separator (did you mean TAB instead of 8 spaces?)"
make make "recipe commences before first target"
make make "missing rule before recipe"
make make "mixed implicit and normal rules"
make make "mixed implicit and static pattern rules"
make make "target pattern contains no '%%'"
make make "multiple target patterns"
make make "missing target pattern"
make make "prerequisites cannot be defined in recipes"
make make "grouped targets must provide a recipe"
make make "invalid syntax in conditional"
make make "missing 'endif'"
make make "extraneous '%s'"
make make "missing 'endef', unterminated 'define'"
make make "empty variable name"
make make "Recursive variable '%s' references itself (eventually)"
make make "No targets"
make make "No targets specified and no makefile found"
# make's lines that follow an error listed above it and are not one:
# a failed recipe's "PROG: *** [TARGET] Error N" and the end of a -k run.
make make "%s[%s: %s] Error %d%s"
make make "*** Waiting for unfinished jobs...."
make make "Target '%s' not remade because of errors."
EOF
}

# The catalogs' languages, one a line, sorted.
languages() { find "$locale_dir" -mindepth 3 -maxdepth 3 -path "*/LC_MESSAGES/$1.mo" | awk -F/ '{ print $(NF - 2) }' | sort; }

found=0
entries=$(mktemp)
trap 'rm -f "$entries"' EXIT
for catalog in gcc-12 ld make; do
  source=$(wanted | awk -v catalog="$catalog" '$2 == catalog { print $1; exit }')
  for language in $(languages "$catalog"); do
    found=1
    # msgconv: gettext converts to the locale's encoding when it prints,
    # and the table is for UTF-8 output; a few catalogs are ISO-8859-*.
    msgunfmt "$locale_dir/$language/LC_MESSAGES/$catalog.mo" | msgconv --to-code=UTF-8 |
      awk -v source="$source" -v language="$language" -f "$here/scripts/translations.awk" \
          <(wanted | awk -v catalog="$catalog" '$2 == catalog { sub(/^[^ ]+ [^ ]+ /, ""); print }') - >> "$entries"
  done
done
[ "$found" -eq 1 ] || { echo "make_translations.sh: no gcc-12.mo, ld.mo or make.mo in $locale_dir" >&2; exit 1; }

{
  cat <<'EOF'
// Generated by scripts/make_translations.sh from gcc-12.mo, ld.mo and
// make.mo; regenerate it rather than edit it.
#include "translations.h"

#include <iterator>

// constexpr, so that the table is data in the program rather than built
// at start-up (GCC builds a const one of this size at run time).
constexpr translated_message translated_messages[] = {
EOF
  # Sorted by source, then by the English's bytes, then by language.
  sort -t '	' -k1,1 -k2,2 -k3,3 "$entries" | awk -F '\t' '{ print $4; print $5 }'
  cat <<'EOF'
};

constexpr std::size_t translated_message_count = std::size(translated_messages);
EOF
} > "$output.new"
mv "$output.new" "$output"
