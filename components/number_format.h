#pragma once
// Number to text and back with a given decimal separator, as the platform's
// own number formatting does. The separator is a parameter so that headless
// code and tests choose it; PlatformDecimalSeparator gives the one of the
// user's settings (on Windows the user locale's LOCALE_SDECIMAL).

#include <cstdint>
#include <string>

char PlatformDecimalSeparator();

// General format: shortest form with at most 15 significant digits, no group
// separators, an exponent ("1E15", "1E-5") only for very large or small values.
std::string FloatToStr(double value, char decimalSeparator);

// Optional blanks, an optional sign, digits with at most one `decimalSeparator`
// and an optional exponent, optional blanks. False (and `value` untouched)
// for anything else.
bool TryStrToFloat(const std::string& text, char decimalSeparator, double& value);

// An optional sign and decimal digits, nothing else (no blanks), within the
// 32-bit range. False (and `value` untouched) for anything else.
bool TryStrToInt(const std::string& text, std::int32_t& value);
