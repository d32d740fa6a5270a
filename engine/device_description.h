#ifndef MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_
#define MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// The QV and RTI device descriptions: their templates with the player count filled in.
extern const Output kDeviceDescriptionQV;
extern const Output kDeviceDescriptionRTI;

// The file and folder operations of the two device descriptions. A run calls none of them: it
// takes kDeviceDescriptionQV and kDeviceDescriptionRTI from the table of outputs and expands each
// through ExpandOutputInFolder, as these do.
//
// Copies the template at SrceFQFilename to DestFQFilename with every "%PLAYER_COUNT%" replaced by
// the player count, logging each changed line. Returns false when the template is missing.
bool DeviceDescription_Create(Context& ctx, const std::string& SrceFQFilename,
                              const std::string& DestFQFilename, int PlayerCount);

// Writes the QV device description in Folder from its template; false when either is missing.
bool DeviceDescription_Create_QV(Context& ctx, const std::string& Folder, int PlayerCount);

// Writes the RTI device description in Folder from its template; false when either is missing.
bool DeviceDescription_Create_RTI(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_DEVICE_DESCRIPTION_H_
