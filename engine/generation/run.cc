#include "engine/generation/run.h"

namespace mirelund {

std::string FolderFromText(std::string_view folder_text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!folder_text.empty() && blank(folder_text.front())) folder_text.remove_prefix(1);
  while (!folder_text.empty() && blank(folder_text.back())) folder_text.remove_suffix(1);
  return WithDelimiter(std::string(folder_text));
}

RunResult RunGeneration(Context& ctx, std::span<const Output* const> outputs, std::string_view folder_text,
                        const PlayerCountReader& player_count) {
  RunResult result;
  ctx.log.Clear();
  const std::string folder = FolderFromText(folder_text);
  ctx.log.Log("Working in folder: " + folder);
  if (!ctx.fs.DirectoryExists(folder)) {
    ctx.log.Log("ERROR: Folder not found");
    return result;
  }
  result.folder_found = true;
  const std::unique_ptr<FolderHold> hold = ctx.fs.HoldFolder(folder, [&] { ctx.log.Waiting(folder); });
  for (const Output* output : outputs) {
    if (ExpandOutputInFolder(ctx, *output, folder, player_count())) {
      result.written.push_back(output);
    } else {
      ctx.log.Log(std::string(output->failure_line));
      result.not_produced.push_back(output);
    }
  }
  return result;
}

}  // namespace mirelund
