// The tables of translated messages that scripts/make_translations.sh
// writes: one per language, sorted so that a language is found by name,
// nothing in them that the look-ups could not use, and the catalogs'
// bytes as UTF-8 whatever the catalog's own encoding.
#include "translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rule_messages.h"

namespace {

const language_messages* language(std::string_view name) {
  for (std::size_t i = 0; i < translated_language_count; ++i)
    if (translated_languages[i].language == name) return &translated_languages[i];
  return nullptr;
}

TEST(Translations, LanguagesSortedByNameEachOnce) {
  ASSERT_GT(translated_language_count, 0u);
  for (std::size_t i = 1; i < translated_language_count; ++i)
    EXPECT_LT(translated_languages[i - 1].language, translated_languages[i].language);
  EXPECT_EQ(language("en"), nullptr);
}

// An empty text would match every line; the English ones are read in
// every language already.
TEST(Translations, EveryEntryUsableAndNotTheEnglish) {
  const rule_messages english;
  const language_messages& en = **english.begin();
  for (std::size_t i = 0; i < translated_language_count; ++i) {
    const language_messages& l = translated_languages[i];
    SCOPED_TRACE(std::string(l.language));
    for (const kind_marker& k : l.kinds) {
      EXPECT_FALSE(k.text.empty());
      EXPECT_TRUE(k.english == "error" || k.english == "warning" || k.english == "fatal error" || k.english == "note")
          << k.english;
      EXPECT_NE(std::string(k.text), std::string(k.english) + ": ");
    }
    for (const std::string_view w : l.linker_errors) {
      EXPECT_FALSE(w.empty());
      EXPECT_EQ(std::find(en.linker_errors.begin(), en.linker_errors.end(), w), en.linker_errors.end()) << w;
    }
    for (const function_line& f : l.function_lines) {
      EXPECT_FALSE(f.middle.empty());
      EXPECT_FALSE(f.end.empty());
    }
    for (const directory_line& d : l.directory_lines) {
      EXPECT_FALSE(d.words.empty());
      EXPECT_EQ(d.format.substr(0, 2), "%s") << d.format;
      EXPECT_NE(d.format.find(d.words), std::string_view::npos) << d.format;
      EXPECT_NE(d.format.back(), '\n');
    }
    for (const std::string_view s : l.stops) EXPECT_FALSE(s.empty());
    for (const std::string_view k : l.kept_going) EXPECT_EQ(k.find('\n'), std::string_view::npos) << k;
    for (const context_words& c : l.context_lines) {
      EXPECT_FALSE(c.text.find_first_not_of(' ') == std::string_view::npos) << c.english;
      EXPECT_TRUE(c.english == "In file included from" || c.english == "                 from" ||
                  c.english == "required from here" || c.english == "recursively required from here")
          << c.english;
      EXPECT_EQ(c.text.find('\n'), std::string_view::npos) << c.text;
    }
    // The rule finds the middle from the line's end, so it needs words.
    for (const inlined_line& f : l.inlined_lines) {
      EXPECT_EQ(f.prefix.substr(0, 4), "    ") << f.prefix;
      EXPECT_FALSE(f.middle.empty()) << f.prefix;
      EXPECT_EQ(f.prefix.find('%'), std::string_view::npos) << f.prefix;
    }
    for (const std::string_view w : l.required_from) {
      EXPECT_FALSE(w.empty());
      EXPECT_EQ(std::find(en.required_from.begin(), en.required_from.end(), w), en.required_from.end()) << w;
    }
  }
}

bool same(std::string_view a, std::string_view b) { return a == b; }
bool same(const kind_marker& a, const kind_marker& b) { return a.text == b.text && a.english == b.english; }
bool same(const function_line& a, const function_line& b) { return a.middle == b.middle && a.end == b.end; }
bool same(const context_words& a, const context_words& b) { return a.text == b.text && a.english == b.english; }
bool same(const inlined_line& a, const inlined_line& b) {
  return a.prefix == b.prefix && a.middle == b.middle && a.end == b.end;
}
bool same(const directory_line& a, const directory_line& b) {
  return a.words == b.words && a.format == b.format && a.entering == b.entering;
}
template <class T>
bool holds(message_table<T> table, const T& entry) {
  return std::any_of(table.begin(), table.end(), [&](const T& e) { return same(e, entry); });
}

TEST(Translations, TheCatalogsBytesInTheShapeTheRulesRead) {
  const language_messages* de = language("de");
  const language_messages* zh_CN = language("zh_CN");
  const language_messages* es = language("es");
  const language_messages* fr = language("fr");
  const language_messages* da = language("da");
  const language_messages* ja = language("ja");
  const language_messages* zh_TW = language("zh_TW");
  const language_messages* ru = language("ru");
  ASSERT_TRUE(de && zh_CN && es && fr && da && ja && zh_TW && ru);
  EXPECT_TRUE(holds(de->kinds, {"Fehler: ", "error"}));
  EXPECT_TRUE(holds(de->kinds, {"schwerwiegender Fehler: ", "fatal error"}));
  // A full-width colon, U+FF1A, and no space after it.
  EXPECT_TRUE(holds(zh_CN->kinds, {"\xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x9a", "error"}));
  // Spanish's error is the English word, so only the others are there.
  EXPECT_EQ(es->kinds.size, 3u);
  EXPECT_TRUE(holds(es->kinds, {"error fatal: ", "fatal error"}));
  EXPECT_TRUE(holds(es->kinds, {"nota: ", "note"}));
  // ld's words after the place, up to the symbol: no-break spaces
  // (U+00A0) before French colons and inside its quotes.
  EXPECT_TRUE(holds(fr->linker_errors, std::string_view("r\xc3\xa9""f\xc3\xa9rence ind\xc3\xa9""finie vers \xc2\xab\xc2\xa0")));
  EXPECT_TRUE(holds(fr->function_lines, {"\xc2\xa0: dans la fonction \xc2\xab\xc2\xa0", "\xc2\xa0\xc2\xbb\xc2\xa0:"}));
  // From a catalog in ISO-8859-1, with a quote in it.
  EXPECT_TRUE(holds(da->linker_errors, std::string_view("udefineret reference til \"")));
  EXPECT_TRUE(holds(de->directory_lines, {"Verzeichnis \xe2\x80\x9e", "%s[%u]: Verzeichnis \xe2\x80\x9e%s\xe2\x80\x9c wird betreten", true}));
  EXPECT_TRUE(holds(de->stops, std::string_view(".  Schluss.")));
  // German make breaks this line in two; the first is the error.
  EXPECT_TRUE(holds(de->kept_going, std::string_view("%sKeine Regel vorhanden, um das Ziel \xe2\x80\x9e%s\xe2\x80\x9c, ")));
  // GCC's context lines, whole: the next include sites' blanks kept.
  EXPECT_TRUE(holds(de->context_lines, {"In Datei, eingebunden von", "In file included from"}));
  EXPECT_TRUE(holds(de->context_lines, {"                 von", "                 from"}));
  EXPECT_TRUE(holds(de->context_lines, {"von hier erfordert", "required from here"}));
  EXPECT_TRUE(holds(fr->context_lines, {"requis r\xc3\xa9""cursivement depuis ici", "recursively required from here"}));
  EXPECT_TRUE(holds(ja->context_lines, {"         \xe6\xac\xa1\xe3\x81\x8b\xe3\x82\x89\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe"
                                        "\xbc\xe3\x81\xbf: ", "                 from"}));
  // The inlining site's words around the function's name, and after the
  // place where Chinese (Taiwan) has them; one entry for the two formats
  // (with a column and without).
  EXPECT_TRUE(holds(de->inlined_lines, {"    eingef\xc3\xbcgt von ", " bei ", ""}));
  EXPECT_EQ(de->inlined_lines.size, 1u);
  EXPECT_TRUE(holds(fr->inlined_lines, {"    mis en ligne depuis ", " \xc3\xa0 ", ""}));
  EXPECT_TRUE(holds(zh_TW->inlined_lines, {"    \xe5\xbe\x9e ", " (\xe4\xbd\x8d\xe6\x96\xbc ", ") \xe5\x85\xa7\xe8\x81\xaf"}));
  // The words before the template's name.
  EXPECT_TRUE(holds(de->required_from, std::string_view("erfordert durch ")));
  EXPECT_TRUE(holds(fr->required_from, std::string_view("requis par la substitution de ")));
  // Russian translates "required from %q#D" but not "required from here".
  EXPECT_TRUE(holds(ru->required_from, std::string_view("\xd1\x82\xd1\x80\xd0\xb5\xd0\xb1\xd1\x83\xd0\xb5\xd0\xbc"
                                                        "\xd1\x8b\xd0\xb9 \xd0\xb8\xd0\xb7 ")));
  EXPECT_EQ(ru->context_lines.size, 0u);
}

}  // namespace
