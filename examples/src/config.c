/*
 * Hands out SETTINGS_VERSION, taken from settings.h, through a function call.
 */
#include "settings.h"

int config_version(void) { return SETTINGS_VERSION; }
