#include "engine/generation/run.h"

#include <array>

#include "blocks/config_settings.h"
#include "blocks/system_events.h"
#include "blocks/system_functions.h"
#include "blocks/system_variables.h"
#include "engine/device_description.h"
#include "engine/expansion.h"

namespace mirelund {
namespace {

constexpr std::array kOutputs = {
    OutputStep{"0_DeviceDescription_QV.xml", DeviceDescription_Create_QV, "ERROR: Can't create DeviceDescription (QV)"},
    OutputStep{"0_DeviceDescription_RTI.xml", DeviceDescription_Create_RTI, "ERROR: Can't create DeviceDescription (RTI)"},
    OutputStep{"1_ConfigSettings.xml", ConfigSettings_Create, "ERROR: Can't create ConfigSettings"},
    OutputStep{"2_SystemFunctions.xml", SystemFunctions_Create, "ERROR: Can't create SystemFunctions"},
    OutputStep{"3_SystemVariables.xml", SystemVariables_Create, "ERROR: Can't create SystemVariables"},
    OutputStep{"4_SystemEvents.xml", SystemEvents_Create, "ERROR: Can't create SystemEvents"},
};

}  // namespace

std::span<const OutputStep> OutputTable() { return kOutputs; }

std::string FolderFromText(std::string_view folder_text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!folder_text.empty() && blank(folder_text.front())) folder_text.remove_prefix(1);
  while (!folder_text.empty() && blank(folder_text.back())) folder_text.remove_suffix(1);
  return WithDelimiter(std::string(folder_text));
}

void RunGeneration(Context& ctx, std::string_view folder_text, const PlayerCountReader& player_count) {
  ctx.log.Clear();
  const std::string folder = FolderFromText(folder_text);
  ctx.log.Log("Working in folder: " + folder);
  if (!ctx.fs.DirectoryExists(folder)) {
    ctx.log.Log("ERROR: Folder not found");
    return;
  }
  for (const OutputStep& step : OutputTable()) {
    if (!step.create(ctx, folder, player_count())) ctx.log.Log(std::string(step.failure_line));
  }
}

void RunGeneration(LogSink& log, std::string_view folder_text, const PlayerCountReader& player_count) {
  Context ctx{RealFileSystem(), SystemAnsiCodePage(), log};
  RunGeneration(ctx, folder_text, player_count);
}

}  // namespace mirelund
