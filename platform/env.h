#pragma once
#include <optional>
#include <string>

// The value of an environment variable; nullopt when it is not set (an empty value is set).
std::optional<std::string> platform_getenv(const char* name);

// Sets an environment variable of this process (inherited by processes it starts afterwards).
bool platform_setenv(const char* name, const std::string& value);
