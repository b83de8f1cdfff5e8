// The languages in which the programs that vsdiag-run starts print their
// messages, as GNU gettext chooses them from the environment.
#ifndef VSDIAG_LANGUAGES_H_
#define VSDIAG_LANGUAGES_H_

#include <string>
#include <string_view>
#include <vector>

/// The names of message catalogs' languages, most preferred first:
/// "de_DE", "de", "pt_BR", "pt", "sr@latin".
using language_list = std::vector<std::string>;

/// The environment variables that gettext reads; an unset one is empty.
struct locale_environment {
  std::string_view language;     // LANGUAGE
  std::string_view lc_all;       // LC_ALL
  std::string_view lc_messages;  // LC_MESSAGES
  std::string_view lang;         // LANG
  /// The locale when none of LC_ALL, LC_MESSAGES and LANG is set: empty
  /// (the C locale) where the C library is POSIX's; on Windows, where
  /// MinGW's programs then take the user's language, that one ("de_DE").
  std::string_view system_default = {};
};

/// The languages whose messages a program that uses gettext prints when
/// started with `environment`, besides English, which it prints for any
/// message that the catalogs do not translate:
///
/// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set
/// and not empty; if there is none, the system's default: the C locale,
/// or on Windows the user's language. If that is "C" or "POSIX", the program
/// speaks English alone, and LANGUAGE is ignored. Otherwise LANGUAGE, a
/// list of locale names separated by colons, gives the languages when it
/// is set and not empty (an entry "C" or "POSIX" ends the list, as it ends
/// gettext's search), else the locale alone does. Each name
/// language[_TERRITORY][.codeset][@modifier] stands for itself and its
/// more general forms, most specific first, as gettext looks up catalogs:
/// de_DE.UTF-8@euro for de_DE@euro, de@euro, de_DE and de; pt_BR for pt_BR
/// and pt; zh_CN for zh_CN and zh (the codeset is dropped: catalogs are
/// installed under names without one).
///
/// Each language appears once, at its first place. A locale that the
/// system does not have is taken as named, though the C library then
/// speaks English: the rules then read that language's words as well.
language_list message_languages(const locale_environment& environment);

/// This system's locale_environment::system_default; one implementation
/// per platform.
std::string system_default_locale();

#endif  // VSDIAG_LANGUAGES_H_
