/*
 * Fixes which outputs a run produces and in what order, and passes that table to RunGeneration.
 * The tests slice the table by position, so moving an entry changes what they expect of logs and
 * files.
 */
#include "blocks/outputs.h"

#include "blocks/config_settings.h"
#include "blocks/system_events.h"
#include "blocks/system_functions.h"
#include "blocks/system_variables.h"
#include "engine/device_description.h"

namespace mirelund {
namespace {

constexpr const Output* kOutputs[] = {
    &kDeviceDescriptionQV, &kDeviceDescriptionRTI, &kConfigSettingsOutput,
    &kSystemFunctionsOutput, &kSystemVariablesOutput, &kSystemEventsOutput,
};

}  // namespace

std::span<const Output* const> Outputs() { return kOutputs; }

RunResult GenerateOutputs(Context& ctx, std::string_view folder_text, const PlayerCountReader& player_count) {
  return RunGeneration(ctx, Outputs(), folder_text, player_count);
}

}  // namespace mirelund
