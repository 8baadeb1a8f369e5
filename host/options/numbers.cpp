/*
 * Reads numbers in two styles: the lenient readers return something for whatever text they get,
 * while the strict one reports failure and leaves its output untouched. Callers choose by whether
 * bad text must be noticed.
 */
#include "host/options/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

int32_t lenient_int(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // The negative limit is 2147483648, one more than int32 can hold, hence the 64-bit type.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit also keeps the 64-bit value from overflowing on long input.
        if (value > limit)
            value = limit;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

double lenient_double(std::string_view text)
{
    // strtod needs a terminator, which a string_view may lack.
    std::string copy(text);
    double value = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

bool strict_unsigned(std::string_view text, uint64_t& out)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, because afterwards the wrap could not be seen.
        // 1844674407370955161 may take a final 5 but not a 6.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool switch_on(const char* value)
{
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}
