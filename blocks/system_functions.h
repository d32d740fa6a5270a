#ifndef MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_
#define MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// One player choice per player, led by the "<selected>" choice when IncludeSelected is true.
LineList SystemFunctions_PlayerList(int PlayerCount, bool IncludeSelected);

// Writes 2_SystemFunctions.xml from its template: a "<INSERT_PLAYER_LIST_WITH_SELECTED/>" line
// gets the choices with the selected entry, otherwise a "<INSERT_PLAYER_LIST/>" line gets them
// without it. False when the template is missing.
bool SystemFunctions_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                            int PlayerCount);

// The same for the template in Folder; false, logging nothing, when Folder is gone.
bool SystemFunctions_Create(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_
