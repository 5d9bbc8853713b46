// Sound preset files: a refusal has its clause; an accepted preset, written again, reads back equal.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "storage/PresetFiles.h"
#include "support/ParametersFixture.h"

namespace
{
    // Gives each input the same parameter tree, built on the first call and kept until exit, since
    // nothing deletes it. JUCE is started inside the same initialiser, ahead of the tree, so that
    // order holds whichever input comes first.
    const juce::AudioProcessorValueTreeState& parameterTree()
    {
        static auto* const tree = []
        {
            qarn::fuzz::startJuce();
            return new qarn::test::ParameterTree();
        }();
        return tree->tree;
    }
}

QARN_FUZZ_TARGET (presetFile)
{
    using qarn::fuzz::check;
    const auto& tree = parameterTree();

    const auto given = qarn::fuzz::fileText (data, size);
    const auto read = qarn::fuzz::watched ("the preset reader", size, qarn::fuzz::xmlMemory, [&]
                                           { return qarn::presets::readPresetText (given, tree); });
    if (! read.preset)
    {
        qarn::fuzz::checkRefusal (read.error.toStdString());
        return;
    }
    const auto& preset = read.preset;

    const auto text = qarn::presets::presetToXml (*preset);
    // Reads against the same tree as the first time, so both presets are judged by the same
    // parameters.
    const auto again = qarn::presets::readPresetText (text, tree);
    // Has to come before the comparison, which dereferences the optional.
    check (again.preset.has_value(), "a written preset reads again", again.error.toStdString() + "\n" + qarn::fuzz::shown (text));
    check (*again.preset == *preset, "a written preset reads back equal", qarn::fuzz::shown (text));
}
