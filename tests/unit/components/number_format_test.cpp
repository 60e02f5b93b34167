// Number to text and back with a chosen decimal separator.

#include <gtest/gtest.h>

#include "number_format.h"

namespace {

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
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, c.separator, value), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    else EXPECT_EQ(value, -1) << c.text;
  }
}

}  // namespace
