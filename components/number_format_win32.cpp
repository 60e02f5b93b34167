/*
 * Takes the user locale's separator, or '.' when the lookup gives none.
 */
#include <windows.h>

#include "number_format.h"

char PlatformDecimalSeparator() {
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) > 0 && separator[0] != '\0')
    return separator[0];
  return '.';
}
