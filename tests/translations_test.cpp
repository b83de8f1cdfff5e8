// The table of translated messages that scripts/make_translations.sh
// writes: in the order its users may search it by, and with the catalogs'
// bytes, UTF-8 whatever the catalog's own encoding.
#include "translations.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

auto sort_key(const translated_message& m) { return std::make_tuple(m.source, m.english, m.language); }

TEST(Translations, SortedBySourceEnglishAndLanguageEachOnce) {
  ASSERT_GT(translated_message_count, 0u);
  for (std::size_t i = 1; i < translated_message_count; ++i) {
    SCOPED_TRACE(std::string(translated_messages[i].language) + " " + std::string(translated_messages[i].english));
    EXPECT_LT(sort_key(translated_messages[i - 1]), sort_key(translated_messages[i]));
  }
}

TEST(Translations, EveryEntryATranslation) {
  for (std::size_t i = 0; i < translated_message_count; ++i) {
    const translated_message& m = translated_messages[i];
    SCOPED_TRACE(std::string(m.language) + " " + std::string(m.english));
    EXPECT_FALSE(m.language.empty());
    EXPECT_NE(m.language, "en");
    EXPECT_FALSE(m.english.empty());
    EXPECT_FALSE(m.text.empty());
  }
}

const translated_message* find(message_source source, std::string_view language, std::string_view english) {
  for (std::size_t i = 0; i < translated_message_count; ++i) {
    const translated_message& m = translated_messages[i];
    if (m.source == source && m.language == language && m.english == english) return &m;
  }
  return nullptr;
}

TEST(Translations, TheCatalogsBytes) {
  const struct {
    message_source source;
    const char* language;
    const char* english;
    const char* text;
  } cases[] = {
      {message_source::gcc, "de", "error: ", "Fehler: "},
      {message_source::gcc, "de", "fatal error: ", "schwerwiegender Fehler: "},
      // A full-width colon, U+FF1A, and no space after it.
      {message_source::gcc, "zh_CN", "error: ", "\xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x9a"},
      // Spanish's is the English word.
      {message_source::gcc, "es", "error: ", "error: "},
      // No-break spaces (U+00A0) before French colons, and a hex escape
      // followed by a letter that is a hex digit.
      {message_source::ld, "fr", "%X%P: %C: undefined reference to `%pT'\n",
       "%X%P\xc2\xa0: %C\xc2\xa0: r\xc3\xa9"
       "f\xc3\xa9rence ind\xc3\xa9"
       "finie vers \xc2\xab\xc2\xa0%pT\xc2\xa0\xc2\xbb\n"},
      {message_source::make, "de", "%s[%u]: Entering directory '%s'\n",
       "%s[%u]: Verzeichnis \xe2\x80\x9e%s\xe2\x80\x9c wird betreten\n"},
      // From a catalog in ISO-8859-1.
      {message_source::ld, "da",
       "%C: variable '%T' can't be auto-imported. Please read the documentation for ld's --enable-auto-import for "
       "details.\n",
       "%C: variablen \"%T\" kan ikke importeres automatisk. L\xc3\xa6s dokumentationen for ld's "
       "--enable-auto-import for detaljer.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.english);
    const translated_message* m = find(c.source, c.language, c.english);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, c.text);
  }
}

}  // namespace
