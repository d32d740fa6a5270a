#ifndef MIRELUND_BLOCKS_SYNC_SELECTION_LISTS_H_
#define MIRELUND_BLOCKS_SYNC_SELECTION_LISTS_H_

#include "engine/expansion.h"

namespace mirelund {

// The synchronised and synced-to variables of every player: 2 lines per player, none below 1.
LineList SystemVariables_SyncPlayerList(int PlayerCount);

// The selected variable of every player: 1 line per player, none below 1.
LineList SystemVariables_SelPlayerList(int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_SYNC_SELECTION_LISTS_H_
