#ifndef MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_
#define MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_

#include <string>

#include "engine/context.h"

namespace mirelund {

// The placeholder that the player count replaces, matched case-sensitively.
inline constexpr const char kPlayerCountPlaceholder[] = "%PLAYER_COUNT%";

// Copies the template at SrceFQFilename to DestFQFilename with every placeholder replaced by
// the player count, logging each changed line. Returns false when the template is missing.
bool DeviceDescription_Create(Context& ctx, const std::string& SrceFQFilename,
                              const std::string& DestFQFilename, int PlayerCount);

// Writes "0_DeviceDescription_QV.xml" in Folder from its template.
bool DeviceDescription_Create_QV(Context& ctx, const std::string& Folder, int PlayerCount);

// Writes "0_DeviceDescription_RTI.xml" in Folder from its template.
bool DeviceDescription_Create_RTI(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_
