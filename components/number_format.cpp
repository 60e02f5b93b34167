/*
 * Converts numbers to text and back with a decimal separator chosen by the caller. FloatToStr
 * reworks the output of snprintf; TryStrToFloat copies what it accepts into a plain form with '.'
 * and leaves the conversion to from_chars. The parsers must use up the whole text and set the
 * result only on success.
 */
#include "number_format.h"

#include <cctype>
#include <charconv>
#include <cstdio>

std::string FloatToStr(double value, char decimalSeparator) {
  char buffer[64];
  // Fifteen digits hide the rounding noise of binary fractions: 0.1 + 0.2 prints as "0.3".
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text;
  const std::string printed = buffer;
  const auto e = printed.find('E');
  const std::string mantissa = printed.substr(0, e);
  for (char c : mantissa) text += c == '.' ? decimalSeparator : c;
  if (e != std::string::npos) {
    // "1E+15" and "1E-05" become "1E15" and "1E-5".
    std::size_t i = e + 1;
    text += 'E';
    if (printed[i] == '-') text += '-';
    if (printed[i] == '-' || printed[i] == '+') ++i;
    while (i + 1 < printed.size() && printed[i] == '0') ++i;
    text += printed.substr(i);
  }
  return text;
}

bool TryStrToFloat(const std::string& text, char decimalSeparator, double& value) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  // With ',' as the separator " -1,5e3 " becomes "-1.5e3" here and gives -1500.
  std::string plain;
  std::size_t i = begin;
  if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  int digits = 0;
  bool separator = false;
  for (; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      plain += static_cast<char>(c);
      ++digits;
    } else if (c == static_cast<unsigned char>(decimalSeparator) && !separator) {
      plain += '.';
      separator = true;
    } else {
      break;
    }
  }
  // A sign or separator alone is no number, while ",5" and "5," pass.
  if (digits == 0) return false;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    plain += text[i++];
    if (i < end && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    int exponentDigits = 0;
    for (; i < end && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++exponentDigits) plain += text[i];
    if (exponentDigits == 0) return false;
  }
  if (i != end) return false;
  const char* first = plain.data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double parsed = 0;
  const auto [ptr, ec] = std::from_chars(first, plain.data() + plain.size(), parsed);
  // A number outside the range of double, such as 1e999, is reported through ec and refused.
  if (ec != std::errc() || ptr != plain.data() + plain.size()) return false;
  value = parsed;
  return true;
}

bool TryStrToInt(const std::string& text, std::int32_t& value) {
  std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow. 2147483648 passes here because
    // it is valid with a minus sign; the check after the loop refuses it without one.
    if (magnitude > 2147483648LL) return false;
  }
  const std::int64_t signedValue = text[0] == '-' ? -magnitude : magnitude;
  if (signedValue > 2147483647LL) return false;
  value = static_cast<std::int32_t>(signedValue);
  return true;
}
