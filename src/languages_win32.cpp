#include <windows.h>

#include "languages.h"

namespace {

// One of the locale's ISO names, ASCII, or empty.
std::string locale_info(LCID locale, LCTYPE type) {
  wchar_t name[16];
  const int n = GetLocaleInfoW(locale, type, name, 16);
  std::string ascii;
  for (int i = 0; i + 1 < n; ++i) {
    if (name[i] > 0x7f) return {};
    ascii += static_cast<char>(name[i]);
  }
  return ascii;
}

}  // namespace

// With none of the variables set, GNU gettext on Windows takes the
// user's language for the interface, as language_TERRITORY.
std::string system_default_locale() {
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  const std::string language = locale_info(locale, LOCALE_SISO639LANGNAME);
  if (language.empty()) return {};
  const std::string territory = locale_info(locale, LOCALE_SISO3166CTRYNAME);
  return territory.empty() ? language : language + "_" + territory;
}
