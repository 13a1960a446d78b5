// OrvoAnimator: starting events, the event clock through its phases, callbacks and queries.

#include <cmath>
#include <string>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventDefinition.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/trajectory/IOrvoTrajectory.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/scene/Node.h"

namespace Orvo
{
namespace
{
// Starting an event picks the cheapest entry pose among its records, copies the winning record
// into m_curEvent, places the predicted and desired contact of the root, and enters the event
// state. From then on UpdateEvent compares m_timeSinceMotionChosen with the copied record's phase
// times and moves from windup through action and follow-through to recovery, where the event ends
// or starts again. Both halves share m_curEvent, m_eventStartTimeOffset and m_curEventContactTime,
// all counted from the entry pose rather than from the start of the record. A start must stop
// scheduled searches first, then search, then copy the entry, and only then set contacts and
// playback speed, because each step reads what the one before it stored.
constexpr std::uint32_t k_eventState = static_cast<std::uint32_t>(EOrvoStates::Event);
constexpr std::uint32_t k_matchingState = static_cast<std::uint32_t>(EOrvoStates::Matching);

float RootYaw(const engine::Node& a_root)
{
    // Yaws built from this value are plain sums and may leave one turn, so differences between
    // them go through DeltaAngle: from 350 to 370 is a turn of 20, and from 350 to 10 is the same
    // turn.
    return a_root.Rotation().EulerAngles().y;
}

// Turns a node about world up by a_degrees.
void TurnAboutUp(engine::Node& a_node, float a_degrees)
{
    // The turn is multiplied on the left so that it acts in world space. On the right it would
    // turn about the node's own up axis, which differs as soon as the node is tilted.
    a_node.SetRotation(engine::Quat::FromYaw(a_degrees) * a_node.Rotation());
}

// A contact offset (in the contact's frame) placed at a world contact.
engine::Vec3 FromContact(const EventContact& a_contact, const engine::Vec3& a_offset)
{
    // Only the contact's yaw turns the offset; a contact carries no pitch or roll.
    return a_contact.Position + engine::Quat::FromYaw(a_contact.RotationY) * a_offset;
}
}  // namespace

engine::Node& OrvoAnimator::RootNode() const
{
    // Without a separate animation root the animator's own node is the one that is moved and
    // measured, so callers can rely on a reference in both cases.
    engine::Node* root = m_animationRoot.Get();
    return root != nullptr ? *root : GetNode();
}

// ---- the shared steps of a start ----------------------------------------------------------------

template <class TCost>
OrvoAnimator::EventEntry OrvoAnimator::FindEventEntry(int a_eventId, const TCost& a_extraCost)
{
    // Callers read a null record as "nothing found". That is the result without animation data,
    // without a record of this id, or when no entry pose has a cost below the starting maximum.
    EventEntry best;
    if (m_currentAnimData == nullptr)
    {
        return best;
    }
    float bestCost = engine::k_floatMax;
    const int poses = PoseCount();
    for (const std::shared_ptr<const EventData>& record : m_currentAnimData->Events)
    {
        if (record == nullptr || record->EventId != a_eventId)
        {
            continue;
        }
        // Every windup pose is a possible entry, so one record competes with itself at several
        // start times. Entry j is pose StartPoseId + j: with a start pose of 120, entry 3 is pose
        // 123, which lies three pose intervals into the record.
        for (std::size_t j = 0; j < record->WindupPoseContactOffsets.size(); ++j)
        {
            const int poseId = record->StartPoseId + static_cast<int>(j);
            if (poseId < 0 || poseId >= poses)
            {
                break;  // a record built in code may run past the poses; a loaded one cannot
            }
            const float cost = a_extraCost(*record, static_cast<int>(j), PoseAt(poseId));
            // Strictly lower: the first of equal costs (database order, then entry order) stays.
            if (cost < bestCost)
            {
                bestCost = cost;
                // The pointer is borrowed from m_currentAnimData, which keeps ownership. It is
                // meant to live only until StartEventEntry has copied the record.
                best.record = record.get();
                best.entry = static_cast<int>(j);
            }
        }
    }
    return best;
}

// A term that is switched off adds 0. With both off every entry costs the same, and the first
// valid entry of the first matching record wins.
OrvoAnimator::EventEntry OrvoAnimator::CheapestEventEntry(int a_eventId, bool a_matchPose, bool a_matchTrajectory)
{
    return FindEventEntry(a_eventId,
                          [&](const EventData&, int, const PoseData& a_pose)
                          {
                              return (a_matchPose ? ComputePoseCost(a_pose) : 0.0f) +
                                     (a_matchTrajectory ? ComputeTrajectoryCost(a_pose) : 0.0f);
                          });
}

// Moves all event times to a clock that starts at the entry pose. For entry 4 at an interval of
// 0.1 s, the offset is 0.4 s; a record of length 2.0 s with its hit at 0.9 s then has 1.6 s left
// and its first contact at 0.5 s. The entry must hold a record, so callers test for null first.
void OrvoAnimator::StartEventEntry(const EventEntry& a_entry)
{
    const EventData& record = *a_entry.record;
    const float interval = m_currentAnimData->PoseInterval;
    // A full copy, so the running event no longer depends on the record found by the search.
    m_curEvent = record;
    m_eventStartTimeOffset = static_cast<float>(a_entry.entry) * interval;
    m_eventLength = record.Length - m_eventStartTimeOffset;
    m_chosenPose = PoseAt(record.StartPoseId + a_entry.entry);
    m_curEventContactTime = record.TimeToHit - m_eventStartTimeOffset;
}

// Sets the predicted and desired root placement for the first contact, settling the yaw before the
// position. A snap turn swings the predicted contact around the root, so a position measured
// before the turn would be out of date when the root is moved.
void OrvoAnimator::SetupFirstContactRotationFirst()
{
    if (m_curEvent.RootContactOffset.empty())
    {
        return;
    }
    engine::Node& root = RootNode();
    // Recovers the entry index from the stored offset. Rounding matters because the division may
    // land just under a whole number: 0.3 / 0.1 can give 2.9999, which truncation would turn into
    // entry 2 instead of 3.
    const int entry = static_cast<int>(std::lround(m_eventStartTimeOffset / m_currentAnimData->PoseInterval));
    const EventContact& w = m_curEvent.WindupPoseContactOffsets[static_cast<std::size_t>(entry)];
    const EventContact& o = m_curEvent.RootContactOffset[0];
    const float rootYaw = RootYaw(root);
    m_currentEventRootWorld.RotationY = rootYaw + w.RotationY + o.RotationY;
    // A first prediction with the root as it stands. It remains in force only when there are no
    // desired contacts; otherwise it is replaced below, after a possible turn.
    m_currentEventRootWorld.Position = root.TransformPoint(w.Position + o.Position);
    if (m_curEventContacts == nullptr || m_curEventContacts->empty())
    {
        return;
    }
    const EventContact& c = m_curEventContacts->front();
    m_desiredEventRootWorld.RotationY = c.RotationY + o.RotationY;
    // With the root at 300, a windup offset of 40 and a contact offset of 10, the prediction is
    // 350. If 370 is desired, the root turns by 20 and stands at 320.
    if (m_rotWarpType == EEventWarpType::Snap)
    {
        TurnAboutUp(root, engine::DeltaAngle(m_currentEventRootWorld.RotationY, m_desiredEventRootWorld.RotationY));
    }
    m_desiredEventRootWorld.Position = FromContact(c, o.Position);
    // Measured again because the root may just have turned. The contact offset is rotated by the
    // predicted contact yaw, the same way FromContact rotates it by the desired one, so the two
    // positions can be compared.
    m_currentEventRootWorld.Position =
        root.TransformPoint(w.Position) + engine::Quat::FromYaw(w.RotationY + RootYaw(root)) * o.Position;
    if (m_warpType == EEventWarpType::Snap)
    {
        root.Translate(m_desiredEventRootWorld.Position - m_currentEventRootWorld.Position);
    }
}

// The counterpart for a single contact given by value: here the position is measured and snapped
// with the root's old facing, and the yaw follows. When both warps snap, the result differs from
// SetupFirstContactRotationFirst, so the two cannot be swapped freely.
void OrvoAnimator::SetupSingleContactPositionFirst(const EventContact& a_contact)
{
    if (m_curEvent.RootContactOffset.empty())
    {
        return;
    }
    engine::Node& root = RootNode();
    const int entry = static_cast<int>(std::lround(m_eventStartTimeOffset / m_currentAnimData->PoseInterval));
    const EventContact& w = m_curEvent.WindupPoseContactOffsets[static_cast<std::size_t>(entry)];
    const EventContact& o = m_curEvent.RootContactOffset[0];
    m_desiredEventRootWorld.Position = FromContact(a_contact, o.Position);
    m_currentEventRootWorld.Position = root.TransformPoint(w.Position + o.Position);
    if (m_warpType == EEventWarpType::Snap)
    {
        root.Translate(m_desiredEventRootWorld.Position - m_currentEventRootWorld.Position);
    }
    m_desiredEventRootWorld.RotationY = a_contact.RotationY + o.RotationY;
    // Read after the possible translation, which leaves the yaw unchanged.
    m_currentEventRootWorld.RotationY = RootYaw(root) + w.RotationY + o.RotationY;
    if (m_rotWarpType == EEventWarpType::Snap)
    {
        TurnAboutUp(root, engine::DeltaAngle(m_currentEventRootWorld.RotationY, m_desiredEventRootWorld.RotationY));
    }
}

// Scales time by the ratio of the animated to the desired distance along the root's forward axis.
// An animation covering 2 units where 4 are needed asks for speed 0.5, so the longer way gets more
// time; the result is held between the minimum and maximum scaling. Both targets must be set
// before the call.
void OrvoAnimator::ApplyWarpTimeScaling()
{
    const engine::Node& root = RootNode();
    const float a = root.InverseTransformDirection(m_currentEventRootWorld.Position - root.Position()).z;
    const float b = root.InverseTransformDirection(m_desiredEventRootWorld.Position - root.Position()).z;
    // A contact level with the root along its forward axis gives no usable ratio, so the requested
    // speed stays as it was.
    if (std::fabs(b) > engine::k_floatEpsilon)
    {
        m_desiredPlaybackSpeed = engine::Clamp(std::fabs(a / b), m_minWarpTimeScaling, m_maxWarpTimeScaling);
    }
}

// Starts the blend towards the chosen pose, then changes state. When one event replaces another,
// the event state is already current and is not entered a second time.
void OrvoAnimator::EnterEventState(float a_speedFactor)
{
    TransitionToPose(m_chosenPose, a_speedFactor);
    if (!IsEventPlaying())
    {
        m_fsm.GoToState(k_eventState, true);
    }
}

// ---- the start forms -----------------------------------------------------------------------------

void OrvoAnimator::BeginEvent(const OrvoEventDefinition* a_eventDefinition)
{
    if (a_eventDefinition == nullptr || !m_initialized)
    {
        return;
    }
    const OrvoEventDefinition& d = *a_eventDefinition;
    // A negative priority is accepted at any time. Otherwise a running event gives way only to a
    // strictly higher priority, so a request of 2 is refused while an event of 2 plays.
    if (!(d.Priority < 0 || d.Priority > m_curEventPriority || !IsEventPlaying()))
    {
        return;
    }
    // No search scheduled before the start may deliver a pose into the event.
    StopJobs();
    m_curEventPriority = d.Priority;
    m_warpType = d.MotionWarpType;
    m_timeWarpType = d.TimingWarpType;
    m_rotWarpType = d.RotationWarpType;
    m_exitEventWithMotion = d.ExitWithMotion;
    m_eventType = d.EventType;
    m_contactCountToWarp = d.ContactCountToWarp;
    m_warpTimeScaling = d.WarpTimeScaling;
    m_contactCountToTimeScale = d.ContactCountToTimeScale;
    m_minWarpTimeScaling = d.MinWarpTimeScale;
    m_maxWarpTimeScaling = d.MaxWarpTimeScale;
    m_postEventTrajectoryMode = d.PostEventTrajectoryMode;
    // The event gets a list of its own. ModifyDesiredEventContact and its siblings write into this
    // list while the event plays, and those edits must not reach the shared definition.
    m_curEventContacts = std::make_shared<std::vector<EventContact>>(d.EventContactsArray());
    m_curEventContactIndex = 0;
    m_curEventState = EEventState::Windup;
    m_timeSinceMotionChosen = 0.0f;
    ComputeCurrentPose();

    const engine::Node& root = RootNode();
    const float rootYaw = RootYaw(root);
    const std::vector<EventContact>& contacts = *m_curEventContacts;
    const float interval = m_currentAnimData->PoseInterval;
    // The cost is the sum of the terms the definition switches on, so the weights set how much a
    // second of delay, a unit of distance or a degree of yaw counts against the pose and
    // trajectory costs.
    const EventEntry best = FindEventEntry(
        d.Id,
        [&](const EventData& a_record, int a_j, const PoseData& a_pose)
        {
            const EventContact& w = a_record.WindupPoseContactOffsets[static_cast<std::size_t>(a_j)];
            float cost = 0.0f;
            if (d.MatchPose)
            {
                cost += ComputePoseCost(a_pose);
            }
            if (d.MatchTrajectory)
            {
                cost += ComputeTrajectoryCost(a_pose);
            }
            if (d.MatchTiming)
            {
                // Compares the wanted delay with the time left from this entry to the hit. With
                // the hit at 0.9 s and an interval of 0.1 s, entry 4 leaves 0.5 s; a wanted delay
                // of 0.3 s costs 0.2 times the weight.
                cost += d.TimingWeight *
                        std::fabs(d.DesiredDelay() - (a_record.TimeToHit - static_cast<float>(a_j) * interval));
            }
            // Later contacts are compared with where they lie from the previous contact.
            const auto laterContacts = [&](auto a_term)
            {
                // The first contact is compared with the windup offset instead, so sub-offsets run
                // one index behind the contacts: a match count of 3 compares contacts 1 and 2 with
                // offsets 0 and 1. The shortest of the three limits ends the loop.
                for (std::size_t k = 1; static_cast<int>(k) < d.ContactCountToMatch &&
                                        k - 1 < a_record.SubEventContactOffsets.size() && k < contacts.size();
                     ++k)
                {
                    cost += a_term(contacts[k], a_record.SubEventContactOffsets[k - 1]);
                }
            };
            if (d.MatchPosition && !contacts.empty())
            {
                const auto term = [&](const EventContact& a_c, const EventContact& a_offset)
                { return d.PositionWeight * engine::Distance(root.InverseTransformPoint(a_c.Position), a_offset.Position); };
                cost += term(contacts[0], w);
                laterContacts(term);
            }
            if (d.MatchRotation && !contacts.empty())
            {
                // The offset is relative to the root, so the root's yaw is added to compare both
                // angles in the world.
                const auto term = [&](const EventContact& a_c, const EventContact& a_offset)
                { return d.RotationWeight * std::fabs(engine::DeltaAngle(a_c.RotationY, rootYaw + a_offset.RotationY)); };
                cost += term(contacts[0], w);
                laterContacts(term);
            }
            return cost;
        });
    if (best.record == nullptr)
    {
        engine::Log::Warning("Could not find an event to match event definition: " + d.Name);
        return;
    }
    StartEventEntry(best);
    SetupFirstContactRotationFirst();
    if (m_timeWarpType != EEventWarpType::None)
    {
        // A delay of 0 (or less) would divide by zero: no time warp then.
        if (d.DesiredDelay() > 0.0f)
        {
            // Plays the time left to the contact in the wanted delay: 0.5 s of animation with a
            // delay of 0.25 s gives speed 2.
            SetPlaybackSpeedProperty(m_curEventContactTime / d.DesiredDelay());
        }
    }
    else if (m_warpTimeScaling)
    {
        ApplyWarpTimeScaling();
    }
    EnterEventState(m_playbackSpeed);
}

// The plain form searches by pose alone and plays without warping. Unlike the forms with a
// definition, a delay or contacts, it lets a request of equal priority replace the running event.
void OrvoAnimator::BeginEvent(int a_eventId, int a_priority, bool a_exitWithMotion)
{
    if (!m_initialized || (IsEventPlaying() && a_priority < m_curEventPriority))
    {
        return;
    }
    StopJobs();
    m_curEventPriority = a_priority;
    m_warpType = m_rotWarpType = m_timeWarpType = EEventWarpType::None;
    m_exitEventWithMotion = a_exitWithMotion;
    m_curEventContactIndex = 0;
    m_curEventState = EEventState::Windup;
    m_timeSinceMotionChosen = 0.0f;
    ComputeCurrentPose();
    const EventEntry best = CheapestEventEntry(a_eventId, true, false);
    if (best.record == nullptr)
    {
        return;
    }
    StartEventEntry(best);
    EnterEventState(1.0f);
}

void OrvoAnimator::BeginEvent(int a_eventId, float a_desiredDelay, float a_delayWeight, int a_priority,
                              EEventWarpType a_warpTime, bool a_exitWithMotion)
{
    // The delay and contact are passed as pointers to parameters, where null marks an absent one.
    // They are used only during the call, so nothing points at them afterwards.
    BeginTimedOrContactEvent(a_eventId, &a_desiredDelay, a_delayWeight, nullptr, 0.0f, a_priority,
                             EEventWarpType::None, EEventWarpType::None, a_warpTime, a_exitWithMotion);
}

void OrvoAnimator::BeginEvent(int a_eventId, EventContact a_desiredContact, float a_contactWeight, int a_priority,
                              EEventWarpType a_warp, EEventWarpType a_warpAngle, bool a_exitWithMotion)
{
    BeginTimedOrContactEvent(a_eventId, nullptr, 0.0f, &a_desiredContact, a_contactWeight, a_priority, a_warp,
                             a_warpAngle, EEventWarpType::None, a_exitWithMotion);
}

void OrvoAnimator::BeginEvent(int a_eventId, float a_desiredDelay, float a_delayWeight,
                              EventContact a_desiredContact, float a_contactWeight, int a_priority,
                              EEventWarpType a_warp, EEventWarpType a_warpAngle, EEventWarpType a_warpTime,
                              bool a_exitWithMotion)
{
    BeginTimedOrContactEvent(a_eventId, &a_desiredDelay, a_delayWeight, &a_desiredContact, a_contactWeight,
                             a_priority, a_warp, a_warpAngle, a_warpTime, a_exitWithMotion);
}

// The id-and-delay, id-and-contact and id-delay-and-contact forms: a_desiredDelay or a_contact is
// null for the form without it.
void OrvoAnimator::BeginTimedOrContactEvent(int a_eventId, const float* a_desiredDelay, float a_delayWeight,
                                            const EventContact* a_contact, float a_contactWeight, int a_priority,
                                            EEventWarpType a_warp, EEventWarpType a_warpAngle,
                                            EEventWarpType a_warpTime, bool a_exitWithMotion)
{
    // A negative priority always passes; any other must be strictly above that of a playing event.
    if (!m_initialized || (a_priority >= 0 && m_curEventPriority >= a_priority && IsEventPlaying()))
    {
        return;
    }
    StopJobs();
    m_curEventPriority = a_priority;
    m_warpType = a_warp;
    m_rotWarpType = a_warpAngle;
    m_timeWarpType = a_warpTime;
    m_exitEventWithMotion = a_exitWithMotion;
    m_curEventContactIndex = 0;
    m_curEventState = EEventState::Windup;
    m_timeSinceMotionChosen = 0.0f;
    ComputeCurrentPose();
    // Taken into the root's space once, because windup offsets are stored relative to the root and
    // the root does not move during the search. Without a contact the value is not used.
    const engine::Vec3 localContact =
        a_contact != nullptr ? RootNode().InverseTransformPoint(a_contact->Position) : engine::Vec3::Zero();
    const float interval = m_currentAnimData->PoseInterval;
    const EventEntry best = FindEventEntry(
        a_eventId,
        [&](const EventData& a_record, int a_j, const PoseData& a_pose)
        {
            float cost = ComputePoseCost(a_pose);
            if (a_desiredDelay != nullptr)
            {
                cost += a_delayWeight *
                        std::fabs(*a_desiredDelay - (a_record.TimeToHit - static_cast<float>(a_j) * interval));
            }
            if (a_contact != nullptr)
            {
                cost += a_contactWeight *
                        engine::Distance(localContact,
                                         a_record.WindupPoseContactOffsets[static_cast<std::size_t>(a_j)].Position);
            }
            return cost;
        });
    if (best.record == nullptr)
    {
        return;
    }
    StartEventEntry(best);
    if (a_contact != nullptr)
    {
        // Has to follow StartEventEntry, which supplies the offsets and the entry time this step
        // reads.
        SetupSingleContactPositionFirst(*a_contact);
    }
    // A delay of 0 (or less) would divide by zero: no time warp then.
    if (a_desiredDelay != nullptr && a_warpTime != EEventWarpType::None && *a_desiredDelay > 0.0f)
    {
        SetPlaybackSpeedProperty(m_curEventContactTime / *a_desiredDelay);
    }
    // The form without a delay enters at factor 1; the others pass on the current playback speed.
    EnterEventState(a_desiredDelay != nullptr ? m_playbackSpeed : 1.0f);
}

void OrvoAnimator::BeginEvent(int a_eventId, std::shared_ptr<std::vector<EventContact>> a_desiredContacts,
                              float a_contactWeight, int a_priority, EEventWarpType a_warp,
                              EEventWarpType a_rotWarp, bool a_exitWithMotion)
{
    // An empty list is refused along with a null one because the search reads the first contact
    // without a further test.
    if (!m_initialized || a_desiredContacts == nullptr || a_desiredContacts->empty() ||
        (a_priority >= 0 && m_curEventPriority >= a_priority && IsEventPlaying()))
    {
        return;
    }
    StopJobs();
    m_curEventPriority = a_priority;
    m_warpType = a_warp;
    m_rotWarpType = a_rotWarp;
    m_timeWarpType = EEventWarpType::None;
    m_exitEventWithMotion = a_exitWithMotion;
    m_curEventContactIndex = 0;
    m_curEventState = EEventState::Windup;
    m_timeSinceMotionChosen = 0.0f;
    ComputeCurrentPose();
    const engine::Vec3 localContact = RootNode().InverseTransformPoint(a_desiredContacts->front().Position);
    // Only the first contact influences the choice of entry. The later ones matter during
    // playback, when UpdateEvent aims at each in turn.
    const EventEntry best = FindEventEntry(
        a_eventId,
        [&](const EventData& a_record, int a_j, const PoseData& a_pose)
        {
            return ComputePoseCost(a_pose) +
                   a_contactWeight *
                       engine::Distance(localContact,
                                        a_record.WindupPoseContactOffsets[static_cast<std::size_t>(a_j)].Position);
        });
    if (best.record == nullptr)
    {
        return;
    }
    StartEventEntry(best);
    // The list is shared with the caller, not copied, so changes made through
    // ModifyDesiredEventContact are visible to the caller, and the caller's own changes reach
    // contacts still to come.
    m_curEventContacts = std::move(a_desiredContacts);
    // All given contacts are warped to, so warping is not switched off before the last of them is
    // reached.
    m_contactCountToWarp = static_cast<int>(m_curEventContacts->size());
    SetupFirstContactRotationFirst();
    EnterEventState(1.0f);
}

void OrvoAnimator::BeginEvent(std::string_view a_eventName, int a_priority, bool a_exitWithMotion)
{
    // The name forms need the animation data to turn a name into an id; without it the request is
    // dropped.
    if (m_currentAnimData != nullptr)
    {
        BeginEvent(m_currentAnimData->EventIdFromName(a_eventName), a_priority, a_exitWithMotion);
    }
}

void OrvoAnimator::BeginEvent(std::string_view a_eventName, float a_desiredDelay, float a_delayWeight,
                              int a_priority, EEventWarpType a_warpTime)
{
    if (m_currentAnimData != nullptr)
    {
        BeginEvent(m_currentAnimData->EventIdFromName(a_eventName), a_desiredDelay, a_delayWeight, a_priority,
                   a_warpTime, false);
    }
}

void OrvoAnimator::BeginEvent(std::string_view a_eventName, EventContact a_desiredContact, float a_contactWeight,
                              int a_priority, EEventWarpType a_warp, EEventWarpType a_warpAngle)
{
    if (m_currentAnimData != nullptr)
    {
        BeginEvent(m_currentAnimData->EventIdFromName(a_eventName), a_desiredContact, a_contactWeight, a_priority,
                   a_warp, a_warpAngle, false);
    }
}

void OrvoAnimator::BeginEvent(std::string_view a_eventName, float a_desiredDelay, float a_delayWeight,
                              EventContact a_desiredContact, float a_contactWeight, int a_priority,
                              EEventWarpType a_warp, EEventWarpType a_warpTime)
{
    if (m_currentAnimData != nullptr)
    {
        // This form has no parameter for a yaw warp, so it passes None and only position and time
        // can be warped.
        BeginEvent(m_currentAnimData->EventIdFromName(a_eventName), a_desiredDelay, a_delayWeight, a_desiredContact,
                   a_contactWeight, a_priority, a_warp, EEventWarpType::None, a_warpTime, false);
    }
}

void OrvoAnimator::BeginLoopedEvent(std::string_view a_eventName, int a_priority, bool a_exitWithMotion)
{
    if (m_currentAnimData != nullptr)
    {
        BeginLoopedEvent(m_currentAnimData->EventIdFromName(a_eventName), a_priority, a_exitWithMotion);
    }
}

void OrvoAnimator::BeginLoopedEvent(int a_eventId, int a_priority, bool a_exitWithMotion)
{
    // The id form called next leaves the event type alone, so it is set beforehand. UpdateEvent
    // reads it at the end of recovery and then restarts the event from its windup.
    m_eventType = EOrvoEventType::Loop;
    BeginEvent(a_eventId, a_priority, a_exitWithMotion);
}

void OrvoAnimator::BeginLoopedSequence(std::string_view a_eventName, int a_priority, bool a_exitWithMotion)
{
    if (m_currentAnimData != nullptr)
    {
        BeginLoopedSequence(m_currentAnimData->EventIdFromName(a_eventName), a_priority, a_exitWithMotion);
    }
}

void OrvoAnimator::BeginLoopedSequence(int a_eventId, int a_priority, bool a_exitWithMotion)
{
    // A sequence repeats only the part from action to follow-through, whereas a loop also replays
    // recovery and windup.
    m_eventType = EOrvoEventType::Sequence;
    BeginEvent(a_eventId, a_priority, a_exitWithMotion);
}

// ---- the event clock -----------------------------------------------------------------------------

void OrvoAnimator::UpdateEvent()
{
    if (m_debugCurrentPose)
    {
        ComputeCurrentPose();
    }
    // An event without actions has no contact to wait for and is ended at once. Leaving here also
    // guarantees the first action duration that the sequence branch reads below.
    if (m_curEvent.Actions.empty())
    {
        ForceExitEvent();
        return;
    }
    float& t = m_timeSinceMotionChosen;
    // One call makes at most one phase change or passes one contact. After a long frame the event
    // catches up over the following updates.
    switch (m_curEventState)
    {
        case EEventState::Windup:
            // The entry pose may already lie inside the windup: with a windup of 0.6 s and an
            // entry at 0.4 s, action begins after 0.2 s.
            if (t >= m_curEvent.Windup - m_eventStartTimeOffset)
            {
                m_curEventState = EEventState::Action;
                m_curEventContactIndex = 0;
                m_curEventContactTime = m_curEvent.TimeToHit - m_eventStartTimeOffset;
                m_onEventStateChanged.Invoke(EEventState::Action);
            }
            break;
        case EEventState::Action:
        {
            if (t < m_curEventContactTime)
            {
                break;
            }
            m_timeWarpType = EEventWarpType::None;
            // After the increment, i is both the number of contacts reached and the index of the
            // next one.
            const int i = ++m_curEventContactIndex;
            // Must run before the warp types are cleared and before the targets move on: it acts
            // only for a dynamic warp and closes the error left at the contact just reached.
            SnapToContact();
            // With a count of 1, warping ends at the first contact and the block below sets no new
            // targets.
            if (i >= m_contactCountToWarp)
            {
                m_warpType = m_rotWarpType = m_timeWarpType = EEventWarpType::None;
            }
            const std::size_t next = static_cast<std::size_t>(i);
            if (next < m_curEvent.Actions.size() && next < m_curEvent.RootContactOffset.size())
            {
                // A record with fewer sub-contact offsets than contacts keeps the old targets.
                if (m_warpType != EEventWarpType::None && m_curEventContacts != nullptr &&
                    next < m_curEventContacts->size() && next - 1 < m_curEvent.SubEventContactOffsets.size())
                {
                    engine::Node& root = RootNode();
                    const EventContact& c = (*m_curEventContacts)[next];
                    const EventContact& o = m_curEvent.RootContactOffset[next];
                    const EventContact& sub = m_curEvent.SubEventContactOffsets[next - 1];
                    m_desiredEventRootWorld.RotationY = c.RotationY + o.RotationY;
                    // The sub-offset is measured from the root at the contact just reached, so the
                    // new prediction starts from the root's present placement, after any
                    // correction by SnapToContact.
                    m_currentEventRootWorld.RotationY = RootYaw(root) + sub.RotationY + o.RotationY;
                    if (m_rotWarpType == EEventWarpType::Snap)
                    {
                        TurnAboutUp(root, engine::DeltaAngle(m_currentEventRootWorld.RotationY,
                                                             m_desiredEventRootWorld.RotationY));
                    }
                    m_desiredEventRootWorld.Position = FromContact(c, o.Position);
                    m_currentEventRootWorld.Position = root.TransformPoint(sub.Position + o.Position);
                    if (m_warpType == EEventWarpType::Snap)
                    {
                        root.Translate(m_desiredEventRootWorld.Position - m_currentEventRootWorld.Position);
                    }
                    // The first contact is scaled when the event starts, so a count of 2 scales
                    // only one more stretch, the one towards contact 1.
                    if (m_warpTimeScaling && i < m_contactCountToTimeScale)
                    {
                        ApplyWarpTimeScaling();
                    }
                }
                // Each action duration is the time since the previous contact. A first contact at
                // 1.0 s followed by an action of 0.4 s puts the next one at 1.4 s.
                m_curEventContactTime += m_curEvent.Actions[next];
                // Listeners get 1 for the first contact. The last contact is not reported here; it
                // shows only as the change to follow-through.
                m_onEventContactReached.Invoke(i);
            }
            else
            {
                m_curEventContactIndex = 0;
                m_curEventState = EEventState::FollowThrough;
                // Nothing switches the warps on again within the same event, so later rounds of a
                // loop or sequence play unwarped.
                m_warpType = m_rotWarpType = m_timeWarpType = EEventWarpType::None;
                m_onEventStateChanged.Invoke(EEventState::FollowThrough);
            }
            break;
        }
        case EEventState::FollowThrough:
            // The contact time still holds the last contact, so follow-through is counted from
            // there.
            if (t < m_curEventContactTime + m_curEvent.FollowThrough)
            {
                break;
            }
            if (m_eventType == EOrvoEventType::Sequence)
            {
                // Brings the clock back to one first-action duration before the contact. With a
                // single contact at 1.0 s, an action of 0.3 s and a clock of 1.45 s, the shift is
                // 0.75 s and the clock becomes 0.7 s. Clip and clock take the same shift,
                // otherwise the phases would no longer match the picture.
                const float shift = t - m_curEventContactTime + m_curEvent.Actions[0];
                // The event's own slot (the primary one): while the event still blends in, the
                // dominant slot may be the motion it came from. Set twice: the jump back carries
                // no root motion.
                engine::AnimNode clip =
                    m_animationStates[static_cast<std::size_t>(m_primaryBlendChannel)].TargetPlayable;
                const float time = clip.Time() - shift;
                clip.SetTime(time);
                clip.SetTime(time);
                m_curEventContactIndex = 0;
                m_curEventState = EEventState::Action;
                t -= shift;
                m_curEventContactTime = m_curEvent.TimeToHit - m_eventStartTimeOffset;
                m_onEventStateChanged.Invoke(EEventState::Action);
            }
            else
            {
                m_curEventState = EEventState::Recovery;
                m_curEventPriority -= 1;  // a recovering event gives way to a request of its own priority
                m_onEventStateChanged.Invoke(EEventState::Recovery);
            }
            break;
        case EEventState::Recovery:
        {
            // The clock starts at the entry pose, so the record ends at its length less the entry
            // offset. (m_eventLength already is that; taking the offset off it again cut every
            // late-entered event short by its offset, skipping the recovery and ending the event
            // while the character was still in the air.)
            const float end = m_curEvent.Length - m_eventStartTimeOffset;
            if (t >= end && m_eventType == EOrvoEventType::Loop)
            {
                // Later rounds start at the record's first pose, whatever entry the search had
                // chosen, so the offset becomes 0 and the next round lasts the full length.
                m_chosenPose = PoseAt(m_curEvent.StartPoseId);
                m_eventStartTimeOffset = 0.0f;
                // Keeps the overshoot: with an end at 1.6 s and a clock of 1.63 s, the new round
                // starts at 0.03 s and repeated rounds do not drift.
                t -= end;
                // A looping animation runs on into its next round by itself; any other has to be
                // taken back to the first pose.
                if (!AnimationLoops(m_chosenPose))
                {
                    JumpToPose(m_chosenPose, 1.0f);
                }
                m_curEventState = EEventState::Windup;
                // Gives back the point taken on entering recovery. Without this the priority would
                // sink by one with every round.
                m_curEventPriority += 1;
            }
            else if (t >= end)
            {
                m_onEventComplete.Invoke();
                m_fsm.GoToState(k_matchingState, true);
                // The pose is computed before the trajectory is handled because the inherit mode
                // hands m_curInterpolatedPose to the generator.
                ComputeCurrentPose();
                PostEventTrajectoryHandling();
            }
            else if (m_exitEventWithMotion && p_trajectoryGenerator != nullptr &&
                     p_trajectoryGenerator->HasMovementInput())
            {
                m_onEventComplete.Invoke();
                ResetEventData();
                ComputeCurrentPose();
                PostEventTrajectoryHandling();
                m_fsm.GoToState(k_matchingState, true);
            }
            break;
        }
    }
}

void OrvoAnimator::PostEventTrajectoryHandling()
{
    IOrvoTrajectory* generator = p_trajectoryGenerator.Get();
    if (generator == nullptr)
    {
        return;
    }
    switch (m_postEventTrajectoryMode)
    {
        case EPostEventTrajectoryMode::Reset:
            generator->ResetMotion(0.0f);
            break;
        case EPostEventTrajectoryMode::InheritEvent:
            generator->CopyGoalFromPose(m_curInterpolatedPose);
            break;
        // These modes leave the trajectory's motion and goal as they are. The generator is still
        // unpaused below, as in every other mode.
        case EPostEventTrajectoryMode::Maintain:
        case EPostEventTrajectoryMode::Pause:
            break;
    }
    generator->UnPause();
}

// Returns the settings of one event to their defaults so they cannot carry over into the next.
// m_curEvent itself is kept, which is why the queries ask IsEventPlaying before they trust it.
void OrvoAnimator::ResetEventData()
{
    m_curEventContactIndex = 0;
    m_curEventContactTime = 0.0f;
    m_curEventPriority = -1;
    m_warpType = m_rotWarpType = m_timeWarpType = EEventWarpType::None;
    m_exitEventWithMotion = false;
    m_contactCountToWarp = 0;
    m_curEventContacts = nullptr;
    m_eventType = EOrvoEventType::Standard;
    m_curEventState = EEventState::Windup;
    m_eventLength = 0.0f;
    m_eventStartTimeOffset = 0.0f;
    m_linearWarpRotRate = 0.0f;
    m_warpTimeScaling = false;
    m_contactCountToTimeScale = 1;
    // Equal bounds of 1 pin the scaling to normal speed until a start supplies a real range.
    m_minWarpTimeScaling = 1.0f;
    m_maxWarpTimeScaling = 1.0f;
}

void OrvoAnimator::ForceExitEvent()
{
    // Outside an event this does nothing. Unlike the regular end, it neither invokes
    // m_onEventComplete nor applies the trajectory mode.
    if (IsEventPlaying())
    {
        m_fsm.GoToState(k_matchingState, true);
        ResetEventData();
    }
}

// ---- queries -------------------------------------------------------------------------------------

bool OrvoAnimator::CheckEventPlaying(int a_eventId) const
{
    // The id alone is not enough, since the last record stays in m_curEvent after its event has
    // ended.
    return IsEventPlaying() && m_curEvent.EventId == a_eventId;
}

bool OrvoAnimator::CheckEventPlaying(std::string_view a_eventName) const
{
    return IsEventPlaying() && m_currentAnimData != nullptr &&
           m_curEvent.EventId == m_currentAnimData->EventIdFromName(a_eventName);
}

const EventData* OrvoAnimator::GetEventData(int a_eventId) const
{
    if (m_currentAnimData == nullptr || m_currentAnimData->Events.empty())
    {
        return nullptr;
    }
    for (const std::shared_ptr<const EventData>& record : m_currentAnimData->Events)
    {
        if (record != nullptr && record->EventId == a_eventId)
        {
            return record.get();
        }
    }
    // An unknown id yields the first record rather than null, so a non-null result does not prove
    // that the id exists; compare EventId where that matters.
    return m_currentAnimData->Events.front().get();
}

const EventData* OrvoAnimator::GetEventData(std::string_view a_eventName) const
{
    return m_currentAnimData != nullptr ? GetEventData(m_currentAnimData->EventIdFromName(a_eventName)) : nullptr;
}

// Shows where the first contact would fall if the event were entered at its first windup pose with
// the root where it stands now. With no record or no windup offsets it gives the root's own
// position.
engine::Vec3 OrvoAnimator::SampleEventContactPoint(int a_eventId) const
{
    const engine::Node& root = RootNode();
    const EventData* record = GetEventData(a_eventId);
    if (record == nullptr || record->WindupPoseContactOffsets.empty())
    {
        return root.Position();
    }
    return root.TransformPoint(record->WindupPoseContactOffsets.front().Position);
}

engine::Vec3 OrvoAnimator::SampleEventContactPoint(std::string_view a_eventName) const
{
    return m_currentAnimData != nullptr ? SampleEventContactPoint(m_currentAnimData->EventIdFromName(a_eventName))
                                        : RootNode().Position();
}

float OrvoAnimator::CurrentEventDuration() const
{
    // Counts from the entry pose to the end of recovery in clip time; playback speed is not
    // considered and the result does not shrink as the event plays. With a windup of 0.6 s,
    // actions of 0.6 s, a follow-through of 0.3 s, a recovery of 0.5 s and an entry at 0.4 s, it
    // gives 1.6 s.
    return IsEventPlaying() ? m_curEvent.Windup + m_curEvent.FollowThrough + m_curEvent.Recovery +
                                  m_curEvent.TotalActionDuration - m_eventStartTimeOffset
                            : 0.0f;
}

float OrvoAnimator::TimeToLastContact() const
{
    // Also measured from the entry pose, not from the present moment: a length of 2.0 s less an
    // offset of 0.4 s, a recovery of 0.5 s and a follow-through of 0.3 s gives 0.8 s. For the time
    // still left, subtract m_timeSinceMotionChosen.
    return IsEventPlaying()
               ? m_curEvent.Length - m_eventStartTimeOffset - m_curEvent.Recovery - m_curEvent.FollowThrough
               : 0.0f;
}

}  // namespace Orvo
