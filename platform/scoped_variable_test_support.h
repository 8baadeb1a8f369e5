#pragma once
// An environment variable set (or unset) for a test's scope, and put back after it.
#include <cstdlib>
#include <optional>
#include <string>

struct ScopedVariable {
    std::string name;
    std::optional<std::string> before;
    ScopedVariable(const char* n, const char* value) : name(n)
    {
        if (const char* old = std::getenv(n))
            before = old;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~ScopedVariable()
    {
        if (before)
            setenv(name.c_str(), before->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
};
