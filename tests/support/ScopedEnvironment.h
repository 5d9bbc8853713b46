// Sets or clears one environment variable for a scope and puts the old value back after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qarn::test
{
    /** value nullptr clears the variable. Tests only: the environment is the process's. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* variableName, const char* value)
            : name (variableName)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

        ScopedEnvironment (const ScopedEnvironment&) = delete;
        ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    private:
        const char* name;
        std::optional<std::string> previous;
    };
}
