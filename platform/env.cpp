/*
 * Wraps getenv and setenv, copying a found value into an owned string and overwriting existing
 * variables.
 */
#include "platform/env.h"

#include <cstdlib>

std::optional<std::string> platform_getenv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

bool platform_setenv(const char* name, const std::string& value)
{
    return ::setenv(name, value.c_str(), 1) == 0;
}
