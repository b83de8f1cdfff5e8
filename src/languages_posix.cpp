#include "languages.h"

// With none of the variables set, the C library's locale is the C locale.
std::string system_default_locale() { return {}; }
