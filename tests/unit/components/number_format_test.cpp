// Number to text and back with a chosen decimal separator.

#include <gtest/gtest.h>

#include "number_format.h"

namespace {

// Checks how doubles become text and how text becomes doubles and 32-bit integers, with tables of
// cases that run through the same few assertions. The writer keeps plain digits up to 15 of them
// and down to 0.0001; 1e15 and 0.00001 switch to an exponent without plus sign or padding, such as
// 1E15. The float reader accepts blanks around the number, while the integer reader refuses them.
TEST(NumberFormat, GeneralFormat) {
  const struct {
    double value;
    char separator;
    const char* text;
  } cases[] = {
      {12.5, ',', "12,5"}, {12.5, '.', "12.5"}, {0, ',', "0"},         {1250, ',', "1250"},
      {0.07, ',', "0,07"}, {-3.25, ',', "-3,25"}, {1.1, ',', "1,1"},   {123456789012345.0, '.', "123456789012345"},
      {1e15, '.', "1E15"}, {0.00001, '.', "1E-5"}, {0.0001, '.', "0.0001"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, c.separator), c.text) << c.value;
}

TEST(NumberFormat, ReadingText) {
  const struct {
    const char* text;
    char separator;
    bool ok;
    double value;
  } cases[] = {
      {"12,5", ',', true, 12.5},  {"12.5", ',', false, 0},  {"12.5", '.', true, 12.5}, {" -3 ", ',', true, -3},
      {"+7", ',', true, 7},       {"1,5E2", ',', true, 150}, {"", ',', false, 0},      {",", ',', false, 0},
      {"1,2,3", ',', false, 0},   {"1 250", ',', false, 0}, {"abc", ',', false, 0},    {"1E", ',', false, 0},
  };
  for (const auto& c : cases) {
    // A refused text must leave the caller's variable alone, so it starts at -1, which no accepted
    // case yields.
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, c.separator, value), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    else EXPECT_EQ(value, -1) << c.text;
  }
}

TEST(NumberFormat, ReadingIntegers) {
  const struct {
    const char* text;
    bool ok;
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit a
    // 32-bit int.
    std::int32_t value;
  } cases[] = {
      {"0", true, 0},          {"42", true, 42},        {"+5", true, 5},       {"-12", true, -12},
      {"007", true, 7},        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"99999999999", false, 0}, {"", false, 0},     {"-", false, 0},
      {" 5", false, 0},        {"5 ", false, 0},        {"1.0", false, 0},     {"0x1F", false, 0},
      {"$1F", false, 0},       {"1e3", false, 0},       {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = -99;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
  }
}

}  // namespace
