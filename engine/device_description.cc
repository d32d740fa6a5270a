/*
 * Defines the two device descriptions as data and hands each operation to the shared expansion
 * code, which looks for the template, fills in the count and logs. The folder operations choose
 * the file names through the Output they pass, while the file operation takes both paths from its
 * caller.
 */
#include "engine/device_description.h"

namespace mirelund {
namespace {

// With 9 players and the placeholder on the second line, the log line reads "Added player count of
// 9 to DeviceDescription at 1".
constexpr PlaceholderRule kPlayerCount{"%PLAYER_COUNT%", "Added player count of {count} to DeviceDescription at {index}"};

}  // namespace

const Output kDeviceDescriptionQV{"0_DeviceDescription_QV.xml", "DeviceDescription",
                                  "ERROR: Can't create DeviceDescription (QV)", kPlayerCount};
const Output kDeviceDescriptionRTI{"0_DeviceDescription_RTI.xml", "DeviceDescription",
                                   "ERROR: Can't create DeviceDescription (RTI)", kPlayerCount};

// Both variants share their kind word and their rule, so either serves the file operation.
bool DeviceDescription_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                              int PlayerCount) {
  return ExpandOutput(ctx, kDeviceDescriptionQV, SrceFQFilename, DestFQFilename, PlayerCount);
}

bool DeviceDescription_Create_QV(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kDeviceDescriptionQV, Folder, PlayerCount);
}

bool DeviceDescription_Create_RTI(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kDeviceDescriptionRTI, Folder, PlayerCount);
}

}  // namespace mirelund
