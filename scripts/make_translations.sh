#!/usr/bin/env bash
# Writes src/translations.cpp: what vsdiag-run's rules read of GCC's, GNU
# ld's and GNU make's messages in every language their installed message
# catalogs have (gcc-12.mo from gcc-12-locales, ld.mo from binutils,
# make.mo from make), in the shape src/rule_messages.cpp reads it: per
# language, constexpr tables that it searches as they are. The program
# reads no catalog when it runs, so the tables are kept in the repository
# and tests/translation_catalogs_test.sh checks them against the catalogs
# where they are.
# Needs msgunfmt and msgconv (gettext).
# usage: scripts/make_translations.sh [OUTPUT]   (default: src/translations.cpp)
#        LOCALE_DIR=/usr/share/locale is where the catalogs are looked for.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$here/src/translations.cpp}
locale_dir=${LOCALE_DIR:-/usr/share/locale}

# The messages taken: SOURCE CATALOG RULE "MSGID", the msgid escaped as
# in a PO file, and RULE what src/rule_messages.cpp reads of it; no other
# message is taken. A message a catalog does not translate is left out
# for that language; the English is the code's own.
wanted() {
  cat <<'EOF'
# GCC's diagnostic kinds, the marker after FILE:LINE[:COLUMN]: (collect2's
# and cc1's own lines too): the marker and its English kind.
gcc gcc-12 kind "warning: "
gcc gcc-12 kind "error: "
gcc gcc-12 kind "fatal error: "
gcc gcc-12 kind "note: "

# ld's errors at a source place (%C: FILE:LINE or OBJECT:(SECTION+OFFSET),
# %D: the same without the function line, %H: the same with it), in the
# wording of ld 2.40 (%P: the program's name, %pB/%pT/%pA) and in the older
# one (%B/%T/%A) that catalogs made for older binutils still hold and those
# binutils print; the catalogs' translations of one are not the other's.
# The rule reads the words after the place, up to the first directive.
ld ld linker "%X%P: %C: undefined reference to `%pT'\n"
ld ld linker "%X%P: %D: more undefined references to `%pT' follow\n"
ld ld linker "%X%P: %C: multiple definition of `%pT'"
ld ld linker "%X%P: %C: prohibited cross reference from %s to `%pT' in %s\n"
ld ld linker "%X%H: dangerous relocation: %s\n"
ld ld linker "%X%H: reloc refers to symbol `%pT' which is not being output\n"
ld ld linker "%X%C: undefined reference to `%T'\n"
ld ld linker "%X%D: more undefined references to `%T' follow\n"
ld ld linker "%X%C: multiple definition of `%T'\n"
ld ld linker "%X%C: prohibited cross reference from %s to `%T' in %s\n"
ld ld linker "%X%C: dangerous relocation: %s\n"
ld ld linker "%X%C: reloc refers to symbol `%T' which is not being output\n"
ld ld linker "%X%H: reloc refers to symbol `%T' which is not being output\n"
# ld writes an overflow as "%X%H:", untranslated, then one of these.
ld ld linker " relocation truncated to fit: %s against `%pT'"
ld ld linker " relocation truncated to fit: %s against symbol `%pT' defined in %pA section in %pB"
ld ld linker " relocation truncated to fit: %s against undefined symbol `%pT'"
ld ld linker " relocation truncated to fit: %s against `%T'"
ld ld linker " relocation truncated to fit: %s against symbol `%T' defined in %A section in %B"
ld ld linker " relocation truncated to fit: %s against undefined symbol `%T'"
# The undefined references at an object place only (%pB: an object or an
# archive member with no section to name).
ld ld linker "%X%P: %pB: undefined reference to `%pT'\n"
ld ld linker "%X%P: %pB: more undefined references to `%pT' follow\n"
ld ld linker "%X%B: undefined reference to `%T'\n"
ld ld linker "%X%B: more undefined references to `%T' follow\n"
# The function line that %C writes before the first error in a function:
# context, not an error of its own. The rule reads the words between the
# object and the function's name, and those after the name. ld's
# warnings ("%P: %C: warning: ...") are not errors, and are not taken.
ld ld function "%pB: in function `%pT':\n"
ld ld function "%B: In function `%T':\n"

# make's directory lines that name a folder: the words after the
# program's name up to the folder, and the whole line's format.
make make enter "%s: Entering directory '%s'\n"
make make enter "%s[%u]: Entering directory '%s'\n"
make make leave "%s: Leaving directory '%s'\n"
make make leave "%s[%u]: Leaving directory '%s'\n"
# make's fatal errors are "PLACE: *** TEXT.  Stop.", "*** " untranslated,
# whatever the text; with -k a missing rule is "PROG: *** TEXT." instead.
make make stop ".  Stop.\n"
make make kept_going "%sNo rule to make target '%s'%s"
make make kept_going "%sNo rule to make target '%s', needed by '%s'%s"

# GCC's context lines about a diagnostic, whole: the include sites' words
# before the place ("                 from" on the lines after the first)
# and the instantiation chain's last line after its place's ":   ". The
# words and the English msgid, that says which line it is.
gcc gcc-12 context "In file included from"
gcc gcc-12 context "                 from"
gcc gcc-12 context "required from here\n"
gcc gcc-12 context "recursively required from here\n"
# The inlining sites under "In function": the words before the function's
# name, those between the name and the place, and those after the place.
gcc gcc-12 inlined "    inlined from %qs at %r%s:%d%R"
gcc gcc-12 inlined "    inlined from %qs at %r%s:%d:%d%R"
# The instantiation chain's other lines after the place's ":   ": the
# words before the template's name.
gcc gcc-12 required "required from %q#D\n"
gcc gcc-12 required "recursively required from %q#D\n"
gcc gcc-12 required "required by substitution of %qS\n"
gcc gcc-12 required "recursively required by substitution of %qS\n"
EOF
}

# The catalogs' languages, one a line, sorted.
languages() { find "$locale_dir" -mindepth 3 -maxdepth 3 -path "*/LC_MESSAGES/$1.mo" | awk -F/ '{ print $(NF - 2) }' | sort; }
# The installed version of a Debian package, for the header.
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "(version not known)"; }

found=0
records=$(mktemp)
trap 'rm -f "$records"' EXIT
for catalog in gcc-12 ld make; do
  for language in $(languages "$catalog"); do
    found=1
    # msgconv: gettext converts to the locale's encoding when it prints,
    # and the table is for UTF-8 output; a few catalogs are ISO-8859-*.
    msgunfmt "$locale_dir/$language/LC_MESSAGES/$catalog.mo" | msgconv --to-code=UTF-8 |
      awk -v language="$language" -f "$here/scripts/translations.awk" \
          <(wanted | awk -v catalog="$catalog" '$2 == catalog { sub(/^[^ ]+ [^ ]+ /, ""); print }') - >> "$records"
  done
done
[ "$found" -eq 1 ] || { echo "make_translations.sh: no gcc-12.mo, ld.mo or make.mo in $locale_dir" >&2; exit 1; }

{
  cat <<EOF
// Generated by scripts/make_translations.sh from the message catalogs of
// gcc-12-locales $(version gcc-12-locales) (gcc-12.mo), binutils $(version binutils) (ld.mo) and
// make $(version make) (make.mo); regenerate it rather than edit it.
EOF
  cat <<'EOF'
#include "translations.h"

#include <iterator>

namespace {

EOF
  # By language, then by rule, then in the order of the list above; the
  # same words twice in a language (ld's old and new wording) once.
  sort -s -t '	' -k1,1 -k2,2n -k3,3n "$records" | awk -F '\t' '
    BEGIN {
      split("kind_marker kinds|std::string_view linker_errors|function_line function_lines|" \
            "directory_line directory_lines|std::string_view stops|std::string_view kept_going|" \
            "context_words context_lines|inlined_line inlined_lines|std::string_view required_from", tables, "|")
    }
    {
      fields = $4
      for (i = 5; i <= NF; i++) fields = fields "\t" $i
      key = $1 "\t" $2 "\t" fields
      if (key in seen) next
      seen[key] = 1
      if (!($1 in known)) { known[$1] = 1; language[++languages] = $1 }
      rule = $2 + 1
      n = ++count[rule]
      entry[rule, n] = entry_text($2, fields)
      owner[rule, n] = $1
      size[$1, rule]++
      if (!(($1, rule) in first)) first[$1, rule] = n - 1
    }
    function entry_text(rank, fields,    f) {
      split(fields, f, "\t")
      if (rank == 1 || rank == 4 || rank == 5 || rank == 8) return "\"" f[1] "\""
      if (rank == 3) return "{\"" f[1] "\", \"" f[2] "\", " f[3] "}"
      if (rank == 7) return "{\"" f[1] "\", \"" f[2] "\", \"" f[3] "\"}"
      return "{\"" f[1] "\", \"" f[2] "\"}"
    }
    END {
      for (rule = 1; rule <= 9; rule++) {
        printf "constexpr %s[] = {\n", tables[rule]
        for (n = 1; n <= count[rule]; n++) {
          if (n == 1 || owner[rule, n] != owner[rule, n - 1]) printf "    // %s\n", owner[rule, n]
          printf "    %s,\n", entry[rule, n]
        }
        printf "};\n"
      }
      printf "\n}  // namespace\n\n"
      printf "constexpr language_messages translated_languages[] = {\n"
      for (l = 1; l <= languages; l++) {
        printf "    {\"%s\"", language[l]
        for (rule = 1; rule <= 9; rule++) {
          split(tables[rule], name, " ")
          printf ",\n     {%s + %d, %d}", name[2], (language[l], rule) in first ? first[language[l], rule] : 0,
                 size[language[l], rule] + 0
        }
        printf "},\n"
      }
      printf "};\n"
    }'
  cat <<'EOF'

constexpr std::size_t translated_language_count = std::size(translated_languages);
static_assert(translated_language_count <= max_translated_languages, "raise max_translated_languages");
EOF
} > "$output.new"
mv "$output.new" "$output"
