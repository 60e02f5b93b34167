/*
 * Takes the separator from the current C locale, or '.' without one.
 */
#include <clocale>

#include "number_format.h"

char PlatformDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  return conventions != nullptr && conventions->decimal_point[0] != '\0' ? conventions->decimal_point[0] : '.';
}
