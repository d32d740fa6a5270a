#ifndef MIRELUND_BLOCKS_SYSTEM_VARIABLES_H_
#define MIRELUND_BLOCKS_SYSTEM_VARIABLES_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// The output 3_SystemVariables.xml, for the run's table.
extern const Output kSystemVariablesOutput;

// One variable category per player, each followed by an empty line: 53 lines per player, none below 1.
LineList SystemVariables_IndividualPlayer(int PlayerCount);

// The output's file and folder operations. A run calls neither: it takes kSystemVariablesOutput from the table
// of outputs and expands it through ExpandOutputInFolder, as these do.
//
// Writes 3_SystemVariables.xml with the player categories, sync list and selection list at their markers,
// tested in that order; false without a template.
bool SystemVariables_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                            int PlayerCount);

// The same for the template in Folder; false, logging nothing, when Folder is gone.
bool SystemVariables_Create(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_SYSTEM_VARIABLES_H_
