// A short text notation for patterns in tests: one token per step, "36" a note of pitch 36 with
// optional "a" (accent) and "s" (slide), "-" a tie, "." a rest. Steps after the last token are rests.
#pragma once

#include "domain/Pattern.h"

#include <initializer_list>
#include <sstream>
#include <string>

namespace qarn::test
{
    inline domain::Pattern sketch (const std::string& text, std::int32_t stepCount = 16)
    {
        auto pattern = domain::makeEmptyPattern();
        pattern.stepCount = stepCount;
        auto steps = domain::unpackSteps (pattern);

        std::istringstream in (text);
        std::string token;
        for (std::size_t i = 0; i < steps.size() && in >> token; ++i)
        {
            auto& step = steps[i];
            step = domain::PatternStep {};
            if (token == "-")
            {
                step.state = domain::StepState::tie;
                continue;
            }
            if (token == ".")
                continue;

            step.state = domain::StepState::note;
            std::size_t used = 0;
            step.note = static_cast<std::uint8_t> (std::stoi (token, &used));
            for (auto flag : token.substr (used))
            {
                if (flag == 'a')
                    step.accent = 1;
                if (flag == 's')
                    step.slide = 1;
            }
        }

        return domain::packSteps (pattern, steps);
    }

    /** All sixteen steps in the notation of sketch(). */
    inline std::string sketchOf (const domain::Pattern& pattern)
    {
        std::string text;
        for (const auto& step : domain::unpackSteps (pattern))
        {
            if (! text.empty())
                text += ' ';
            if (step.state == domain::StepState::tie)
                text += '-';
            else if (step.state == domain::StepState::rest)
                text += '.';
            else
            {
                text += std::to_string (step.note);
                if (step.accent != 0)
                    text += 'a';
                if (step.slide != 0)
                    text += 's';
            }
        }
        return text;
    }

    /** The notation filled up with rests to sixteen steps, for comparing with sketchOf(). */
    inline std::string padded (const std::string& text)
    {
        std::istringstream in (text);
        std::string token, full;
        std::size_t count = 0;
        while (in >> token)
        {
            full += (full.empty() ? "" : " ") + token;
            ++count;
        }
        for (; count < 16; ++count)
            full += full.empty() ? "." : " .";
        return full;
    }

    /** A fixed-size array (weights, rows, bands) whose first values are given and the rest all one value. */
    template <typename Array>
    Array leadingThen (std::initializer_list<typename Array::value_type> leading, typename Array::value_type rest)
    {
        Array values;
        values.fill (rest);
        std::size_t i = 0;
        for (auto v : leading)
            if (i < values.size())
                values[i++] = v;
        return values;
    }
}
