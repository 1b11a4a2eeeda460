// What each level may do: level 5 the full strength, the lower ones step down to a beginner.
#pragma once

#include "EngineTypes.h"

#include <algorithm>

struct TLevelPlan
{
    int MaxDepth;     // plies of the main search at most (the deepest the time allows)
    int Width;        // the most promising moves tried at a position
    int RootWidth;    // ... at the root
    int VcfDepth;     // own moves of a win by fours looked for before the main search (0: none)
    int VctDepth;     // own moves of a win by fours and threes looked for (0: none)
    int LeafVcf;      // own moves of a win by fours looked for where the main search stops
    bool Guard;       // refuse root moves that leave the other side a forced win by fours
    bool GuardThrees; // ... or by fours and threes
    bool Reductions;  // late moves searched shallower first, fewer cells near the horizon
    bool Extensions;  // answers to a threat of two wins cost no ply on the principal variation
    bool MultiCut;    // a null-window node that several of its first moves refute at a shallow
                      // depth is cut off
    int Noise;        // a beginner takes any of its first Noise ideas that does not lose at once
};

inline constexpr TLevelPlan LevelPlans[HighestLevel] = {
    {1, 8, 10, 0, 0, 0, false, false, false, false, false, 3},
    {2, 8, 10, 3, 0, 0, false, false, false, false, false, 0},
    {4, 10, 12, 8, 0, 0, true, false, false, false, false, 0},
    {8, 12, 16, 12, 4, 0, true, true, true, false, false, 0},
    {64, 16, 24, 24, 14, 0, true, true, true, true, true, 0},
};

inline const TLevelPlan &planOf(int level)
{
    return LevelPlans[std::clamp(level, LowestLevel, HighestLevel) - 1];
}
