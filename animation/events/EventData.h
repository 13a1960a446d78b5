#pragma once
// One event variant as the baker stored it: phase durations, the poses it may be entered from, the
// contact offsets that warping aims at and the 60 Hz warping table. Read-only at run time; copied
// into the animator when an event starts.

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/events/EventContact.h"
#include "animation/events/EventFrameData.h"

namespace Orvo
{

struct EventData
{
    std::int32_t EventId = 0;          // index in OrvoAnimData::EventNames; variants share an id
    float Windup = 0.0f;               // seconds from the first pose to the start of the action
    std::vector<float> Actions;        // [0]: windup end to contact 0; [k]: contact k-1 to contact k
    float FollowThrough = 0.0f;        // last contact to the start of the recovery
    float Recovery = 0.0f;             // to the end of the record
    float Length = 0.0f;               // Windup + sum(Actions) + FollowThrough + Recovery
    float TimeToHit = 0.0f;            // Windup + Actions[0]
    float TotalActionDuration = 0.0f;  // sum(Actions)
    std::int32_t StartPoseId = 0;      // first pose; entry pose j is StartPoseId + j
    // Per entry pose j: contact 0 in the character's space at pose j (yaw relative to its facing).
    std::vector<EventContact> WindupPoseContactOffsets;
    // Per contact k >= 1 (entry k - 1): contact k in the character's space at contact k - 1.
    std::vector<EventContact> SubEventContactOffsets;
    // Per contact k: the root at contact k, as an offset in the contact's own frame.
    std::vector<EventContact> RootContactOffset;
    std::vector<EventFrameData> WarpingLookupTable;  // entry i describes i / 60 s into the record

    EventData() = default;
    // a_actions must have at least one entry; the derived durations are computed here.
    EventData(int a_eventId, float a_windup, std::vector<float> a_actions, float a_followThrough,
              float a_recovery, int a_poseId, std::vector<EventContact> a_rootOffset,
              std::vector<EventContact> a_offsets, std::vector<EventFrameData> a_warpLookupTable,
              std::vector<EventContact> a_subEventOffsets)
        : EventId(a_eventId),
          Windup(a_windup),
          Actions(std::move(a_actions)),
          FollowThrough(a_followThrough),
          Recovery(a_recovery),
          StartPoseId(a_poseId),
          WindupPoseContactOffsets(std::move(a_offsets)),
          SubEventContactOffsets(std::move(a_subEventOffsets)),
          RootContactOffset(std::move(a_rootOffset)),
          WarpingLookupTable(std::move(a_warpLookupTable))
    {
        for (float a : Actions)
        {
            TotalActionDuration += a;
        }
        TimeToHit = Windup + (Actions.empty() ? 0.0f : Actions.front());
        Length = Windup + TotalActionDuration + FollowThrough + Recovery;
    }
    bool operator==(const EventData&) const = default;
};

}  // namespace Orvo
