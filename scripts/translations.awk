# scripts/make_translations.sh's reader of one catalog, run with LC_ALL=C
# so that it sees bytes. The first file holds the wanted msgids, one a
# line: the rule that reads the message, then the msgid quoted and escaped
# as in a PO file; the second is the catalog as msgunfmt writes it (UTF-8).
# For each wanted msgid that the catalog translates it prints one record
# of tab-separated fields: the language, the rule's rank, the msgid's
# rank, then what the rule reads of the translation, each field the body
# of a C++ string literal. A translation whose shape is the English one's
# is left out: the English is always read.
BEGIN {
  for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i
  simple["n"] = "\n"; simple["t"] = "\t"; simple["\""] = "\""; simple["\\"] = "\\"
  simple["a"] = "\a"; simple["b"] = "\b"; simple["f"] = "\f"; simple["r"] = "\r"; simple["v"] = "\v"
  rank["kind"] = 0; rank["linker"] = 1; rank["function"] = 2; rank["enter"] = 3; rank["leave"] = 3
  rank["stop"] = 4; rank["kept_going"] = 5; rank["context"] = 6; rank["inlined"] = 7; rank["required"] = 8
  no_break_space = "\302\240"; full_width_colon = "\357\274\232"
}

FNR == NR {
  role_of[quoted($0)] = $1
  order[quoted($0)] = FNR
  next
}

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
function finish(    id, role, shaped) {
  id = value["msgid"]
  if (!fuzzy && !("msgctxt" in value) && !("plural" in value) && (id in role_of) && value["msgstr"] != "") {
    role = role_of[id]
    shaped = shape(role, unescape(value["msgstr"]))
    if (shaped != "" && shaped != shape(role, unescape(id)))
      printf "%s\t%d\t%d\t%s\n", language, rank[role], order[id], shaped
  }
  delete value
  field = ""
  fuzzy = 0
}

# What the rule `role` reads of a message, as literal bodies separated by
# tabs; "" when it reads nothing of it.
function shape(role, text,    rest, symbol, place, after, words) {
  # The line feeds at the end: the rules read lines without them (pt_BR's
  # make writes an empty line after its directory lines).
  sub(/\n+$/, "", text)
  if (role == "kind") {
    # The English kind is the msgid's words: "fatal error: " -> "fatal error".
    return literal(text) "\t" literal(substr(unescape(value["msgid"]), 1, length(unescape(value["msgid"])) - 2))
  }
  if (role == "linker") return literal(literal_start(skip_directives(text)))
  if (role == "function") {
    # "%pB: in function `%pT':": the words between the object and the
    # function's name, and those after the name.
    rest = text
    if (substr(rest, 1, 3) == "%pB") rest = substr(rest, 4)
    else if (substr(rest, 1, 2) == "%B") rest = substr(rest, 3)
    symbol = index(rest, "%")
    if (symbol == 0) return ""
    after = substr(rest, symbol + 1)
    sub(/^[pT]*/, "", after)
    return literal(substr(rest, 1, symbol - 1)) "\t" literal(after)
  }
  if (role == "enter" || role == "leave") {
    # "%s[%u]: Entering directory '%s'": the words after the program's
    # name up to the folder, to pick the format by, and the format.
    if (substr(text, 1, 2) != "%s") return ""
    rest = substr(text, 3)
    if (substr(rest, 1, 4) == "[%u]") rest = substr(rest, 5)
    words = literal_start(skip_separator(rest))
    if (words == "") return ""
    return literal(words) "\t" literal(text) "\t" (role == "enter" ? "true" : "false")
  }
  if (role == "stop") return literal(text)
  if (role == "context") {
    # The English is the msgid's words, without its line feed.
    rest = unescape(value["msgid"])
    sub(/\n+$/, "", rest)
    return literal(text) "\t" literal(rest)
  }
  if (role == "inlined") {
    # "    inlined from %qs at %r%s:%d:%d%R": the place is %r...%R.
    symbol = index(text, "%qs")
    place = index(text, "%r")
    after = index(text, "%R")
    if (symbol == 0 || place < symbol || after < place) return ""
    return literal(substr(text, 1, symbol - 1)) "\t" literal(substr(text, symbol + 3, place - symbol - 3)) "\t" \
           literal(substr(text, after + 2))
  }
  if (role == "required") {
    words = literal_start(text)
    return words == "" ? "" : literal(words)
  }
  # kept_going: German make breaks its line in two; the first is the error.
  if (index(text, "\n") > 0) text = substr(text, 1, index(text, "\n") - 1)
  return literal(text)
}

# `s` without the blanks, colons, no-break spaces and full-width colons
# that the tools put after a colon.
function skip_separator(s) {
  for (;;) {
    if (substr(s, 1, 1) == " " || substr(s, 1, 1) == ":") s = substr(s, 2)
    else if (substr(s, 1, 2) == no_break_space) s = substr(s, 3)
    else if (substr(s, 1, 3) == full_width_colon) s = substr(s, 4)
    else return s
  }
}

# ld's message without the directives that stand for its name or a place
# before the words ("%X%P: %C: "), and their separators.
function skip_directives(s,    before) {
  for (;;) {
    before = s
    while (match(s, /^%(X|P|C|D|H|pB|B)/)) s = substr(s, RLENGTH + 1)
    s = skip_separator(s)
    if (s == before) return s
  }
}

# The text of `s` up to its first format directive or line feed.
function literal_start(s) {
  if (match(s, /[%\n]/)) return substr(s, 1, RSTART - 1)
  return s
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

# The body of a C++ string literal for the bytes, UTF-8 as it is: a quote
# and a backslash escaped, a line feed and a tab as \n and \t, any other
# control byte as three octal digits (which no digit after it can extend).
function literal(s,    out, i, c, n) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    n = code[c]
    if (c == "\"" || c == "\\") out = out "\\" c
    else if (c == "\n") out = out "\\n"
    else if (c == "\t") out = out "\\t"
    else if (n < 32 || n == 127) out = out sprintf("\\%03o", n)
    else out = out c
  }
  return out
}
