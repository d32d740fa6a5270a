#ifndef MIRELUND_ENGINE_PLAYER_COUNT_H_
#define MIRELUND_ENGINE_PLAYER_COUNT_H_

namespace mirelund {

// The player counts a run accepts, and the count offered before the user chooses one.
inline constexpr int kMinPlayerCount = 1;
inline constexpr int kMaxPlayerCount = 100;
inline constexpr int kDefaultPlayerCount = 9;

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLAYER_COUNT_H_
