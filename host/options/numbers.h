#pragma once
// Number reading for command-line values, environment variables and the .ini files.
#include <cstdint>
#include <string_view>

// Decimal integer, the lenient way: leading blanks and one sign allowed, stops at the first
// non-digit, no digits = 0. Values beyond the int32 range saturate.
int32_t lenient_int(std::string_view text);

// Decimal fraction the lenient way (leading blanks, sign, digits, point, exponent); the
// longest prefix that reads as a number, else 0 (also for infinities and NaN).
double lenient_double(std::string_view text);

// True when `text` is wholly decimal digits (at least one) whose value fits `out`.
bool strict_unsigned(std::string_view text, uint64_t& out);

// An environment switch: set, non-empty and not beginning with "0".
bool switch_on(const char* value);
