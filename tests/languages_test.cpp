// The languages that vsdiag-run reads its command's messages in: those
// that gettext would choose from the same environment, and only those.
#include "languages.h"

#include <gtest/gtest.h>

#include <string>

#include "build_rules.h"
#include "rule_messages.h"

namespace {

TEST(MessageLanguages, ChosenAsGettextChooses) {
  const struct {
    locale_environment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    language_list languages;
  } cases[] = {
      // Nothing set, or the C locale however named: English alone, and
      // LANGUAGE with it is ignored.
      {{"", "", "", ""}, {}},
      {{"de", "", "", ""}, {}},
      {{"de", "C", "", "de_DE.UTF-8"}, {}},
      {{"de", "POSIX", "", ""}, {}},
      {{"de:fr", "", "C", ""}, {}},
      {{"", "", "", "POSIX"}, {}},
      // The first of LC_ALL, LC_MESSAGES and LANG that is not empty.
      {{"", "fr_FR.UTF-8", "de_DE.UTF-8", "nl_NL.UTF-8"}, {"fr_FR", "fr"}},
      {{"", "", "de_DE.UTF-8", "nl_NL.UTF-8"}, {"de_DE", "de"}},
      {{"", "", "", "nl_NL.UTF-8"}, {"nl_NL", "nl"}},
      // A C locale in LC_ALL wins over a language in LANG.
      {{"", "C", "de_DE.UTF-8", "de_DE.UTF-8"}, {}},
      // LANGUAGE over the locale when the locale is not C; C.UTF-8 is not
      // "C", so gettext reads LANGUAGE with it.
      {{"de", "", "", "fr_FR.UTF-8"}, {"de"}},
      {{"sv:de_AT", "", "", "C.UTF-8"}, {"sv", "de_AT", "de"}},
      {{"", "", "", "C.UTF-8"}, {}},
      // Each name with its more general forms, a modifier's first.
      {{"", "de_DE.UTF-8@euro", "", ""}, {"de_DE@euro", "de@euro", "de_DE", "de"}},
      {{"", "", "", "pt_BR.UTF-8"}, {"pt_BR", "pt"}},
      {{"zh_CN", "", "", "en_US.UTF-8"}, {"zh_CN", "zh"}},
      {{"", "", "", "sr_RS@latin"}, {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
      {{"", "", "", "de.ISO-8859-1"}, {"de"}},
      // A list in order, each language once, empty entries skipped, and
      // ended by C as gettext's search ends there.
      {{"pt_BR:pt:fr::de", "", "", "de_DE.UTF-8"}, {"pt_BR", "pt", "fr", "de"}},
      {{"fr:C:de", "", "", "de_DE.UTF-8"}, {"fr"}},
      {{"C:de", "", "", "de_DE.UTF-8"}, {}},
      // On Windows, with none of the three set, the user's language,
      // over which LANGUAGE wins as elsewhere.
      {{"", "", "", "", "de_DE"}, {"de_DE", "de"}},
      {{"fr", "", "", "", "de_DE"}, {"fr"}},
      {{"", "", "", "C", "de_DE"}, {}},
      {{"", "", "", "nl_BE.UTF-8", "de_DE"}, {"nl_BE", "nl"}},
      // English named is English: the catalogs have none, nothing is lost.
      {{"", "", "", "en_US.UTF-8"}, {"en_US", "en"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("LANGUAGE=" + std::string(c.environment.language) + " LC_ALL=" + std::string(c.environment.lc_all) +
                 " LC_MESSAGES=" + std::string(c.environment.lc_messages) + " LANG=" + std::string(c.environment.lang));
    EXPECT_EQ(message_languages(c.environment), c.languages);
  }
}

TEST(RuleMessages, EnglishAndTheLanguagesAskedForThatTheCatalogsHave) {
  const struct {
    language_list asked;
    std::vector<std::string_view> read;
  } cases[] = {
      {{}, {"en"}},
      {{"de_DE", "de"}, {"en", "de"}},
      {{"pt_BR", "pt", "fr", "de", "fr"}, {"en", "pt", "pt_BR", "fr", "de"}},
      {{"en_US", "en", "xx", ""}, {"en"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> read;
    for (const language_messages* l : rule_messages(c.asked)) read.push_back(l->language);
    std::sort(read.begin() + 1, read.end());
    std::vector<std::string_view> expected = c.read;
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(read, expected);
  }
  const rule_messages every(catalog_languages());
  EXPECT_EQ(static_cast<std::size_t>(std::distance(every.begin(), every.end())), translated_language_count + 1);
}

// The look-ups take a language's words only when the build speaks it.
TEST(RuleMessages, TranslatedWordsOnlyInTheLanguagesSpoken) {
  const rule_messages english;
  const rule_messages german(language_list{"de"});
  const rule_messages dutch(language_list{"nl_NL", "nl"});
  const rule_messages french(language_list{"fr"});

  EXPECT_EQ(english.kind_at("Fehler: kaputt"), nullptr);
  EXPECT_EQ(dutch.kind_at("Fehler: kaputt"), nullptr);
  ASSERT_NE(german.kind_at("Fehler: kaputt"), nullptr);
  EXPECT_EQ(german.kind_at("Fehler: kaputt")->english, "error");
  EXPECT_EQ(german.kind_at("fout: een fout"), nullptr);
  ASSERT_NE(dutch.kind_at("fout: een fout"), nullptr);
  EXPECT_EQ(dutch.kind_at("fatale fout: x")->english, "fatal error");

  // English is always read.
  for (const rule_messages* m : {&english, &german}) {
    EXPECT_TRUE(m->is_linker_error(": undefined reference to `f'"));
    EXPECT_TRUE(m->is_make_error("missing separator.  Stop."));
    EXPECT_TRUE(m->is_function_line("/usr/bin/ld: a.o: in function `main':"));
    std::string_view folder;
    bool entering = false;
    EXPECT_TRUE(m->match_directory_line("Entering directory '/p/lib'", "make[1]: Entering directory '/p/lib'",
                                        &folder, &entering));
    EXPECT_EQ(folder, "/p/lib");
    EXPECT_TRUE(entering);
  }

  const std::string_view french_reference = "\u00a0: r\u00e9f\u00e9rence ind\u00e9finie vers \u00ab\u00a0f\u00a0\u00bb";
  EXPECT_FALSE(english.is_linker_error(french_reference));
  EXPECT_TRUE(french.is_linker_error(french_reference));
  EXPECT_FALSE(english.is_make_error("Fehlender Trenner.  Schluss."));
  EXPECT_TRUE(german.is_make_error("Fehlender Trenner.  Schluss."));
  const std::string_view in_function = "/usr/bin/ld\u00a0: a.o\u00a0: dans la fonction \u00ab\u00a0main\u00a0\u00bb\u00a0:";
  EXPECT_FALSE(english.is_function_line(in_function));
  EXPECT_TRUE(french.is_function_line(in_function));
  std::string_view folder;
  bool entering = true;
  const std::string_view leaving = "make[1]: Verzeichnis \u201e/p/lib\u201c wird verlassen";
  EXPECT_FALSE(english.match_directory_line(leaving.substr(9), leaving, &folder, &entering));
  ASSERT_TRUE(german.match_directory_line(leaving.substr(9), leaving, &folder, &entering));
  EXPECT_EQ(folder, "/p/lib");
  EXPECT_FALSE(entering);
}

// What a build's lines become by the rules in each language: text that
// only reads as another language's marker passes through as it is.
TEST(RuleMessages, ABuildsLinesJudgedInItsLanguages) {
  const struct {
    language_list languages;
    const char* line;
    const char* written;  // "" when passed through
    bool error;
  } cases[] = {
      {{}, "x.c:1: Fehler: kaputt %d\\n\");\n", "", false},
      {{"de"}, "x.c:1: Fehler: kaputt\n", "x.c(1) : error: kaputt\n", true},
      {{}, "2: fout: een fout\n", "", false},
      {{"de"}, "2: fout: een fout\n", "", false},
      {{"nl"}, "a.c:2: fout: een fout\n", "a.c(2) : error: een fout\n", true},
      {{}, "collect2: Fehler: ld gab 1 als Ende-Status zur\u00fcck\n", "", false},
      {{"de"}, "collect2: Fehler: ld gab 1 als Ende-Status zur\u00fcck\n",
       "collect2: error: ld gab 1 als Ende-Status zur\u00fcck\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    build_rules rules(directory_tracker("/p", false, [](const std::string&) { return false; }),
                      rule_messages(c.languages));
    std::string written;
    EXPECT_EQ(rules.judge(c.line, written), c.error);
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
