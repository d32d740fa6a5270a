#ifndef MIRELUND_BLOCKS_SYSTEM_EVENTS_H_
#define MIRELUND_BLOCKS_SYSTEM_EVENTS_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// The output 4_SystemEvents.xml, for the run's table.
extern const Output kSystemEventsOutput;

// One event category per player, each followed by an empty line: 24 lines per player, none below 1.
LineList SystemEvents_PlayerList(int PlayerCount);

// The output's file and folder operations. A run calls neither: it takes kSystemEventsOutput from the table
// of outputs and expands it through ExpandOutputInFolder, as these do.
//
// Writes 4_SystemEvents.xml with the event categories at each "<INSERT_PLAYER_CATEGORY/>"; false without a template.
bool SystemEvents_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                         int PlayerCount);

// The same for the template in Folder; false, logging nothing, when Folder is gone.
bool SystemEvents_Create(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_SYSTEM_EVENTS_H_
