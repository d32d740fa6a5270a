#ifndef MIRELUND_BLOCKS_CONFIG_SETTINGS_H_
#define MIRELUND_BLOCKS_CONFIG_SETTINGS_H_

#include <string>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// The output 1_ConfigSettings.xml, for the run's table.
extern const Output kConfigSettingsOutput;

// The name and MAC address settings of every player: 2 lines per player, none below 1.
LineList ConfigSettings_PlayerList(int PlayerCount);

// The output's file and folder operations. A run calls neither: it takes kConfigSettingsOutput from the table
// of outputs and expands it through ExpandOutputInFolder, as these do.
//
// Writes 1_ConfigSettings.xml with the player settings at each "<INSERT_PLAYER_LIST/>"; false without a template.
bool ConfigSettings_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                           int PlayerCount);

// The same for the template in Folder; false, logging nothing, when Folder is gone.
bool ConfigSettings_Create(Context& ctx, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_CONFIG_SETTINGS_H_
