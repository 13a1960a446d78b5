/*
 * Tears down a playable sub-graph from the leaves up, unlinking each input before destroying it.
 */
#include "animation/core/PlayableUtils.h"

namespace Orvo
{

void PlayableUtils::DestroyPlayableRecursive(engine::AnimNode& a_playable)
{
    if (!a_playable.IsValid())
    {
        return;
    }
    for (int i = 0; i < a_playable.InputCount(); ++i)
    {
        // The handle is taken before the link is cut, because the recursion still needs it
        // afterwards.
        engine::AnimNode input = a_playable.Input(i);
        if (input.IsValid())
        {
            a_playable.DisconnectInput(i);
            DestroyPlayableRecursive(input);
        }
    }
    a_playable.Destroy();
}

}  // namespace Orvo
