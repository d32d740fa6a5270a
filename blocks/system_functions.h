#ifndef MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_
#define MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// The output 2_SystemFunctions.xml, for the run's table.
extern const Output kSystemFunctionsOutput;

// One player choice per player, led by the "<selected>" choice when IncludeSelected is true.
LineList SystemFunctions_PlayerList(int PlayerCount, bool IncludeSelected);

// The output's file and folder operations. A run calls neither: it takes kSystemFunctionsOutput from the table
// of outputs and expands it through ExpandOutputInFolder, as these do.
//
// Writes 2_SystemFunctions.xml with the choices at each "<INSERT_PLAYER_LIST_WITH_SELECTED/>" (with the
// selected entry) or else "<INSERT_PLAYER_LIST/>" (without it); false without a template.
bool SystemFunctions_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                            int PlayerCount);

// The same for the template in Folder; false, logging nothing, when Folder is gone.
bool SystemFunctions_Create(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_SYSTEM_FUNCTIONS_H_
