// A shown menu as lines of text, for comparing whole menus in one expectation.
#pragma once

#include "ui/support/TestResponders.h"

namespace qarn::test
{
    /** The rows of a shown menu as "id text" lines, headers as "# text", separators "--"; a
        disabled item ends in " (off)". */
    inline juce::StringArray rowsOf (const TestMenus::Shown& menu)
    {
        juce::StringArray lines;
        for (const auto& row : menu.rows)
        {
            if (row.separator)
                lines.add ("--");
            else if (row.header)
                lines.add ("# " + row.text);
            else
                lines.add (juce::String (row.id) + " " + row.text + (row.enabled ? "" : " (off)"));
        }
        return lines;
    }
}
