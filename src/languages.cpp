/*
 * Turns the locale settings into an ordered list of catalog names without duplicates. One locale
 * is picked first; it either rules out translation or lets a non-empty LANGUAGE replace it, and
 * each name chosen is then expanded into its more general forms.
 */
#include "languages.h"

#include <algorithm>

namespace {

bool is_c_locale(std::string_view name) { return name == "C" || name == "POSIX"; }

void add(language_list& languages, std::string_view name) {
  if (name.empty() || is_c_locale(name)) return;
  // The first place wins: de_DE:de_AT gives de_DE, de, de_AT.
  if (std::find(languages.begin(), languages.end(), name) == languages.end()) languages.emplace_back(name);
}

// Adds the catalog names that gettext tries for one locale name, most
// specific first: with the modifier before without, and within each the
// territory's before the language alone.
void add_with_fallbacks(language_list& languages, std::string_view name) {
  std::string_view modifier;
  if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
    // Keeps its @, so it can be appended as it is.
    modifier = name.substr(at);
    name = name.substr(0, at);
  }
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  const std::size_t underscore = name.find('_');
  // Without an underscore, npos makes this the whole name, and the territory forms below are
  // skipped.
  const std::string_view language = name.substr(0, underscore);
  if (!modifier.empty()) {
    if (underscore != std::string_view::npos) add(languages, std::string(name) + std::string(modifier));
    add(languages, std::string(language) + std::string(modifier));
  }
  if (underscore != std::string_view::npos) add(languages, name);
  add(languages, language);
}

}  // namespace

language_list message_languages(const locale_environment& environment) {
  std::string_view locale = environment.lc_all;
  if (locale.empty()) locale = environment.lc_messages;
  if (locale.empty()) locale = environment.lang;
  if (locale.empty()) locale = environment.system_default;
  language_list languages;
  if (locale.empty() || is_c_locale(locale)) return languages;
  if (environment.language.empty()) {
    add_with_fallbacks(languages, locale);
    return languages;
  }
  std::string_view list = environment.language;
  for (;;) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    // Names already added stay: de:C:fr gives de alone. An empty entry is only skipped.
    if (is_c_locale(entry)) break;
    if (!entry.empty()) add_with_fallbacks(languages, entry);
    if (colon == std::string_view::npos) break;
    // The break above ensures a colon was found, so adding one cannot wrap npos to zero.
    list.remove_prefix(colon + 1);
  }
  return languages;
}
