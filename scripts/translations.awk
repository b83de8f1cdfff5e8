# scripts/make_translations.sh's reader of one catalog, run with LC_ALL=C
# so that it sees bytes. The first file holds the wanted msgids, one a
# line, quoted and escaped as in a PO file; the second is the catalog as
# msgunfmt writes it. For each wanted msgid that the catalog translates it
# prints a line of tab-separated fields: the source's rank, the msgid's
# bytes in hex (to sort by), the language, then the table entry's two lines.
BEGIN {
  for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i
  rank["gcc"] = 0; rank["ld"] = 1; rank["make"] = 2
  simple["n"] = "\n"; simple["t"] = "\t"; simple["\""] = "\""; simple["\\"] = "\\"
  simple["a"] = "\a"; simple["b"] = "\b"; simple["f"] = "\f"; simple["r"] = "\r"; simple["v"] = "\v"
}

FNR == NR { wanted[substr($0, 2, length($0) - 2)] = 1; next }

# An entry: comments, then msgctxt, msgid, msgid_plural and msgstr, each a
# quoted string continued on lines of their own.
/^#/ { if ($0 ~ /^#,.*fuzzy/) fuzzy = 1; next }
/^msgctxt / { finish(); field = "msgctxt"; value[field] = quoted($0); next }
/^msgid / { if (field != "msgctxt") finish(); field = "msgid"; value[field] = quoted($0); next }
/^msgid_plural / { field = "plural"; value[field] = quoted($0); next }
/^msgstr / { field = "msgstr"; value[field] = quoted($0); next }
/^msgstr\[/ { field = "plural"; value[field] = quoted($0); next }
/^"/ { value[field] = value[field] quoted($0); next }
/^$/ { finish() }
END { finish() }

function quoted(line) {
  sub(/^[^"]*"/, "", line)
  sub(/"$/, "", line)
  return line
}

# Takes an entry that is a translation, not a plural, not fuzzy, of a
# wanted msgid, and forgets it.
function finish() {
  if (!fuzzy && !("msgctxt" in value) && !("plural" in value) && (value["msgid"] in wanted) && value["msgstr"] != "") {
    english = unescape(value["msgid"])
    printf "%d\t%s\t%s\t    {message_source::%s, \"%s\", \"%s\",\t     \"%s\"},\n", rank[source], hex(english), language,
           source, language, literal(english), literal(unescape(value["msgstr"]))
  }
  delete value
  field = ""
  fuzzy = 0
}

# The bytes that a PO string's escapes stand for.
function unescape(s,    out, c, digits) {
  out = ""
  while (s != "") {
    c = substr(s, 1, 1)
    if (c != "\\") { out = out c; s = substr(s, 2); continue }
    c = substr(s, 2, 1)
    if (c in simple) { out = out simple[c]; s = substr(s, 3); continue }
    if (match(s, /^\\[0-7][0-7]?[0-7]?/)) {
      digits = substr(s, 2, RLENGTH - 1)
      out = out sprintf("%c", octal(digits))
      s = substr(s, RLENGTH + 1)
      continue
    }
    print "translations.awk: unknown escape \\" c " in " language > "/dev/stderr"
    exit 1
  }
  return out
}

function octal(digits,    n, i) {
  n = 0
  for (i = 1; i <= length(digits); i++) n = n * 8 + substr(digits, i, 1)
  return n
}

function hex(s,    out, i) {
  out = ""
  for (i = 1; i <= length(s); i++) out = out sprintf("%02x", code[substr(s, i, 1)])
  return out
}

# The body of a C++ string literal for the bytes: printable ASCII as it is,
# every other byte as a hex escape, closing the literal after the escape
# ("" ) where the next character would read as one of its digits.
function literal(s,    out, i, c, n, after_hex) {
  out = ""
  after_hex = 0
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    n = code[c]
    if (c == "\"" || c == "\\") { out = out "\\" c; after_hex = 0 }
    else if (c == "\n") { out = out "\\n"; after_hex = 0 }
    else if (c == "\t") { out = out "\\t"; after_hex = 0 }
    else if (n < 32 || n > 126) { out = out sprintf("\\x%02x", n); after_hex = 1 }
    else {
      if (after_hex && c ~ /[0-9A-Fa-f]/) out = out "\"\""
      out = out c
      after_hex = 0
    }
  }
  return out
}
