#pragma once
// OrvoEventLayers: plays events on top of the motion-matching pose instead of replacing it (a
// wave, a glance, a reload), each masked to part of the body while the legs keep matching.
//
// An animator extension on the animator's node. At set-up it adds one direct-playable layer to
// the animator carrying its own layer mixer; every event it starts becomes one input of that
// mixer with the event's mask, fades in from the entry pose's time and out towards the event's
// end over the blend time, and is removed once its clip time reaches the end. The layer's weight
// is that of the strongest event, and 0 while none plays. Only the entry-pose
// choice and the record's timing are used: no event state, contacts or warping.
//
// Thread: main thread, inside the animator's phase 2.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "animation/core/IOrvoExtension.h"
#include "engine/animation/AnimNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine
{
class BodyMask;
}

namespace Orvo
{

class OrvoAnimator;

// One playing layered event.
struct EventLayerData
{
    int SlotId = 0;                 // input of the event-layers mixer
    engine::AnimNode ClipPlayable;  // plays the event's clip
    float StartTime = 0.0f;         // clip seconds at the entry pose
    float EndTime = 0.0f;           // clip seconds at which the event ends
    float BlendRate = 0.0f;         // seconds of the fade in and of the fade out (a time, not a rate)
    float PlaybackRate = 1.0f;      // speed factor given at the start
    float Weight = 0.0f;            // last applied
    std::shared_ptr<const engine::BodyMask> Mask;
};

class OrvoEventLayers : public engine::Component, public IOrvoExtension
{
public:
    bool DoUpdatePhase1() const override { return false; }
    bool DoUpdatePhase2() const override { return true; }
    bool DoUpdatePost() const override { return false; }
    // Called by the animator when it sets up its extensions.
    void Initialize() override;
    void UpdatePhase1() override {}
    // Fades each event by its clip time and removes the ended ones; the layer's weight follows the
    // strongest event.
    void UpdatePhase2() override;
    void UpdatePost() override {}
    void Terminate() override {}

    // Starts event a_eventId at the cheapest entry pose of its records (pose cost when
    // a_matchPose, plus trajectory cost when a_matchTrajectory), fading over a_blendRate seconds
    // and playing at the animator's playback speed times a_playbackRate.
    void BeginEvent(int a_eventId, std::shared_ptr<const engine::BodyMask> a_eventMask, float a_blendRate,
                    bool a_matchPose, bool a_matchTrajectory, float a_playbackRate);
    // The same by name; nothing without a current database.
    void BeginEvent(std::string_view a_eventName, std::shared_ptr<const engine::BodyMask> a_eventMask,
                    float a_blendRate, bool a_matchPose, bool a_matchTrajectory, float a_playbackRate);

    std::span<const EventLayerData> EventLayers() const { return m_eventLayers; }
    engine::AnimNode LayerMixer() const { return m_layerMixer; }
    int LayerId() const { return m_layerId; }

private:
    int FindEmptySlot();

    engine::AnimNode m_layerMixer;
    std::vector<EventLayerData> m_eventLayers;
    engine::Handle<OrvoAnimator> m_orvoAnimator;
    int m_layerId = 2;  // the animator layer carrying m_layerMixer (owned by the animator)
};

}  // namespace Orvo
