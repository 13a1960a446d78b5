/*
 * Moves a whole playable sub-graph to one time, each parent before its inputs; an invalid input
 * simply ends its own branch.
 */
#include "animation/core/OrvoPlayableState.h"

namespace Orvo
{

void OrvoPlayableState::SetTimeRecursive(engine::AnimNode a_playable, float a_time)
{
    if (!a_playable.IsValid())
    {
        return;
    }
    a_playable.SetTime(a_time);
    a_playable.SetTime(a_time);
    for (int i = 0; i < a_playable.InputCount(); ++i)
    {
        SetTimeRecursive(a_playable.Input(i), a_time);
    }
}

}  // namespace Orvo
