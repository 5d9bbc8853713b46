// The editor window as the processor makes it, for the tests of its layout, keys, options menu
// and overlays.
#pragma once

#include "ui/kit/PanelDialog.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/support/UiFixture.h"
#include "ui/window/PluginEditor.h"
#include "ui/window/WorkArea.h"

#include <memory>
#include <string>

namespace qarn::test
{
    /** The names of the two wrappers in the tests that run in both. */
    inline std::string wrapperName (const testing::TestParamInfo<juce::AudioProcessor::WrapperType>& info)
    {
        return info.param == juce::AudioProcessor::wrapperType_VST3 ? "InADaw" : "Standalone";
    }

    class EditorFixture : public UiFixture
    {
    protected:
        ~EditorFixture() override
        {
            editorInstance.reset();
            UiDriver::pumpPending();
        }

        /** The window, made on first use at its initial size. */
        VantorelAudioProcessorEditor& editor()
        {
            if (editorInstance == nullptr)
                editorInstance = makeWindow (processor());
            return *editorInstance;
        }

        static std::unique_ptr<VantorelAudioProcessorEditor> makeWindow (VantorelAudioProcessor& owner)
        {
            return std::unique_ptr<VantorelAudioProcessorEditor> (static_cast<VantorelAudioProcessorEditor*> (owner.createEditor()));
        }

        /** A screen larger than the largest window, whatever the machine's is; a test may put
            another in place for a while. */
        ui::FixedWorkArea screen { { 0, 0, 2560, 1920 } };
        ui::WorkArea::ScopedUse screenInUse { screen };
        std::unique_ptr<VantorelAudioProcessorEditor> editorInstance;
    };
}
