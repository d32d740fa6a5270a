#include "engine/device_description.h"

#include <deque>
#include <string_view>

#include "engine/expansion.h"

namespace mirelund {
namespace {

bool CreateVariant(Context& ctx, const std::string& Folder, std::string_view file_name, int PlayerCount) {
  return CreateInFolder(ctx, Folder, file_name, [&](const std::string& srce, const std::string& dest) {
    return DeviceDescription_Create(ctx, srce, dest, PlayerCount);
  });
}

}  // namespace

bool DeviceDescription_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                              int PlayerCount) {
  if (!TemplateFound(ctx, "DeviceDescription", SrceFQFilename)) return false;
  const std::string count = std::to_string(PlayerCount);
  std::deque<LineList> filled;
  ExpandTemplate(ctx, SrceFQFilename, DestFQFilename, [&](std::size_t index, std::string_view line) -> const LineList* {
    if (line.find(kPlayerCountPlaceholder) == std::string_view::npos) return nullptr;
    filled.push_back({ReplaceAll(line, kPlayerCountPlaceholder, count)});
    ctx.log.Log("Added player count of " + count + " to DeviceDescription at " + std::to_string(index));
    return &filled.back();
  });
  return true;
}

bool DeviceDescription_Create_QV(Context& ctx, const std::string& Folder, int PlayerCount) {
  return CreateVariant(ctx, Folder, "0_DeviceDescription_QV.xml", PlayerCount);
}

bool DeviceDescription_Create_RTI(Context& ctx, const std::string& Folder, int PlayerCount) {
  return CreateVariant(ctx, Folder, "0_DeviceDescription_RTI.xml", PlayerCount);
}

}  // namespace mirelund
