// Animation layers: user layers on inputs 2 and up of the layer mixer, the animator-controller
// input 1, their weights, masks and additive flags, the timed fades and the slot cross-fades.

#include <algorithm>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoLayer.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"

namespace Orvo
{
namespace
{
constexpr int k_controllerInput = 1;
// Inputs 0 and 1 are never handed out as user layers: input 1 belongs to the controller, and input
// 0 is the one ResetLayerWeights leaves at full weight.
constexpr int k_firstUserLayer = 2;
}  // namespace

// Reuses the lowest empty user input before growing the mixer, so existing layer ids never shift.
// With four inputs and input 3 empty it returns 3; with all of them connected it grows the mixer
// to five and returns 4. The caller has to connect a node before asking again, because an input
// still empty would be found a second time.
int OrvoAnimator::TakeLayerInput()
{
    const int count = m_animationLayerMixer.InputCount();
    if (count > k_firstUserLayer)
    {
        for (int i = k_firstUserLayer; i < count; ++i)
        {
            if (!m_animationLayerMixer.Input(i).IsValid())
            {
                return i;
            }
        }
    }
    m_animationLayerMixer.SetInputCount(count + 1);
    return count;
}

int OrvoAnimator::AddLayer(std::shared_ptr<const engine::Clip> a_clip, float a_weight, bool a_additive,
                           std::shared_ptr<const engine::BodyMask> a_mask)
{
    // Rejected before an input is taken, so a failed call neither grows the mixer nor touches a
    // registered layer.
    if (a_clip == nullptr)
    {
        return -1;
    }
    const int id = TakeLayerInput();
    // A registered layer whose nodes were cleared may have left this input empty: it is replaced.
    std::erase(m_transitioningLayers, GetLayer(id));
    // Assigning over an existing entry destroys the old OrvoLayer. That is why its raw pointer has
    // to leave m_transitioningLayers first; otherwise UpdateLayers would call through a dangling
    // pointer.
    m_layers[id] = std::make_unique<OrvoLayer>(id, 2, m_animationLayerMixer, std::move(a_clip),
                                               std::move(a_mask), a_weight, a_additive);
    return id;
}

int OrvoAnimator::AddLayer(engine::AnimNode a_playable, float a_weight, bool a_additive,
                           std::shared_ptr<const engine::BodyMask> a_mask)
{
    if (!a_playable.IsValid())
    {
        return -1;
    }
    const int id = TakeLayerInput();
    // Same order as in the clip overload: unlist the old layer, then replace it. When the id has
    // no entry, GetLayer gives null and nothing is erased.
    std::erase(m_transitioningLayers, GetLayer(id));
    m_layers[id] = std::make_unique<OrvoLayer>(id, m_animationLayerMixer, a_playable, std::move(a_mask),
                                               a_weight, a_additive);
    return id;
}

// Looks up with find, not operator[], so asking for an unknown id does not insert a null entry.
// The pointer is borrowed: m_layers owns the layer, and the pointer dies when the layer is removed
// or replaced.
OrvoLayer* OrvoAnimator::GetLayer(int a_layerId) const
{
    const auto found = m_layers.find(a_layerId);
    return found != m_layers.end() ? found->second.get() : nullptr;
}

// Reconfigures a registered layer and never creates one. Both checks come before the first change,
// so a return of -1 means the layer is as it was. The new clip starts at time 0.
int OrvoAnimator::SetLayer(int a_layerId, std::shared_ptr<const engine::Clip> a_clip, float a_weight,
                           bool a_additive, std::shared_ptr<const engine::BodyMask> a_mask)
{
    if (a_clip == nullptr)
    {
        engine::Log::Error("Could not set layer. The clip is missing.");
        return -1;
    }
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        engine::Log::Error("Could not set layer. Layer does not exist.");
        return -1;
    }
    layer->SetLayerClip(std::move(a_clip), 0.0f);
    layer->SetMask(std::move(a_mask));
    m_animationLayerMixer.SetInputWeight(a_layerId, a_weight);
    m_animationLayerMixer.SetLayerAdditive(a_layerId, a_additive);
    return a_layerId;
}

int OrvoAnimator::SetLayer(int a_layerId, engine::AnimNode a_playable, float a_weight, bool a_additive,
                           std::shared_ptr<const engine::BodyMask> a_mask)
{
    if (!a_playable.IsValid())
    {
        engine::Log::Error("Could not set layer. The playable is invalid.");
        return -1;
    }
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        engine::Log::Warning("Could not set layer. Layer does not exist.");
        return -1;
    }
    layer->SetLayerPlayable(a_playable);
    m_animationLayerMixer.SetInputWeight(a_layerId, a_weight);
    m_animationLayerMixer.SetLayerAdditive(a_layerId, a_additive);
    m_animationLayerMixer.SetLayerMask(a_layerId, std::move(a_mask));
    return a_layerId;
}

// Removes the layer from the registry but leaves the mixer's input count alone, so the ids of the
// other layers stay valid.
bool OrvoAnimator::RemoveLayer(int a_layerId, bool a_destroyPlayable)
{
    (void)a_destroyPlayable;  // a layer's nodes are always destroyed
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        engine::Log::Warning("Could not remove Orvo Layer. The player doesn't exist");
        return false;
    }
    m_animationLayerMixer.SetInputWeight(a_layerId, 0.0f);
    layer->ClearLayer();
    // Must come before the erase from m_layers, which destroys the object this list points to.
    std::erase(m_transitioningLayers, layer);
    m_layers.erase(a_layerId);
    return true;
}

// Unlike RemoveLayer, this keeps the entries in m_layers, so GetLayer still finds them afterwards.
// AddLayer replaces such an entry when its input is handed out again.
void OrvoAnimator::RemoveAllLayers(bool a_destroyPlayable)
{
    (void)a_destroyPlayable;
    for (const auto& [id, layer] : m_layers)
    {
        layer->ClearLayer();
        m_animationLayerMixer.SetInputWeight(id, 0.0f);
    }
}

// Swaps the clip and rewinds it, leaving mask and weight as they are. Ids below the first user
// layer are ignored without a log message.
void OrvoAnimator::SetLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip)
{
    OrvoLayer* layer = a_layerId >= k_firstUserLayer ? GetLayer(a_layerId) : nullptr;
    if (layer != nullptr)
    {
        layer->SetLayerClip(std::move(a_clip), 0.0f);
        layer->SetPrimaryClipTime(0.0f);
    }
}

void OrvoAnimator::SetLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip,
                                std::shared_ptr<const engine::BodyMask> a_mask, float a_time, float a_weight)
{
    OrvoLayer* layer = a_layerId >= k_firstUserLayer ? GetLayer(a_layerId) : nullptr;
    if (layer != nullptr)
    {
        layer->SetLayerClip(std::move(a_clip), a_time);
        layer->SetMask(std::move(a_mask));
        layer->SetWeight(a_weight);
    }
}

void OrvoAnimator::SetLayerMask(int a_layerId, std::shared_ptr<const engine::BodyMask> a_mask)
{
    if (a_layerId < k_firstUserLayer)
    {
        return;
    }
    OrvoLayer* layer = GetLayer(a_layerId);
    // The mixer is tested as well as the layer, so both cases end in the same error and leave the
    // mask unchanged.
    if (!m_animationLayerMixer.IsValid() || layer == nullptr)
    {
        engine::Log::Error(
            "Trying to set a layer mask before the playable graph is created. Aborting Operation");
        return;
    }
    layer->SetMask(std::move(a_mask));
}

void OrvoAnimator::TransitionLayerClip(int a_layerId, std::shared_ptr<const engine::Clip> a_clip,
                                       float a_fadeRate, float a_time)
{
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        return;
    }
    layer->TransitionToClip(std::move(a_clip), a_fadeRate, a_time);
    // A layer is listed at most once, even if a new transition starts during an old one. A second
    // entry would advance its cross-fade twice per frame.
    if (std::find(m_transitioningLayers.begin(), m_transitioningLayers.end(), layer) ==
        m_transitioningLayers.end())
    {
        m_transitioningLayers.push_back(layer);
    }
}

void OrvoAnimator::TransitionLayerPlayable(int a_layerId, engine::AnimNode a_playable, float a_fadeRate,
                                           float a_time)
{
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        return;
    }
    layer->TransitionToPlayable(a_playable, a_fadeRate, a_time);
    if (std::find(m_transitioningLayers.begin(), m_transitioningLayers.end(), layer) ==
        m_transitioningLayers.end())
    {
        m_transitioningLayers.push_back(layer);
    }
}

void OrvoAnimator::SetLayerWeight(int a_layerId, float a_weight)
{
    if (a_layerId == 0)
    {
        return;
    }
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        engine::Log::Warning("Trying to set the layer weight on an OrvoLayer but the layer doesn't exist");
        return;
    }
    layer->SetWeight(a_weight);
}

void OrvoAnimator::SetLayerAdditive(int a_layerId, bool a_additive)
{
    if (a_layerId == 0)
    {
        return;
    }
    OrvoLayer* layer = GetLayer(a_layerId);
    if (layer == nullptr)
    {
        engine::Log::Warning("Trying to set layer additive on an OrvoLayer but the layer doesn't exist");
        return;
    }
    layer->SetAdditive(a_additive);
}

// One step per frame at the animator's frame time and playback speed; the running weight is kept
// here, not re-read, so another writer of the input does not stall the fade.
engine::Sequence OrvoAnimator::FadeLayerWeight(int a_layerId, float a_fadeRate, float a_targetWeight,
                                               bool a_fadeIn)
{
    // Runs inside the coroutine, so an id outside the mixer ends the fade before any weight is
    // read or written.
    if (a_layerId < 0 || a_layerId >= m_animationLayerMixer.InputCount())
    {
        co_return;
    }
    float weight = m_animationLayerMixer.InputWeight(a_layerId);
    // The direction is fixed by the caller, so a fade whose weight is already at or past the
    // target ends at once: blending in to 0.5 from 0.8 leaves 0.8.
    while (a_fadeIn ? weight < a_targetWeight : weight > a_targetWeight)
    {
        const float step = a_fadeRate * p_currentDeltaTime * m_playbackSpeed;
        // Clamping to the target makes the last step land exactly on it, which ends the loop. With
        // rate 2, a frame time of 0.1 and speed 1 the step is 0.2, so 0.5 goes to 0.7, 0.9 and
        // then 1.0.
        weight = a_fadeIn ? std::min(a_targetWeight, weight + step) : std::max(a_targetWeight, weight - step);
        m_animationLayerMixer.SetInputWeight(a_layerId, weight);
        co_await engine::WaitFrame();
    }
}

void OrvoAnimator::BlendInLayer(int a_layerId, float a_fadeRate, float a_targetWeight)
{
    StartLayerFade(a_layerId, a_fadeRate, a_targetWeight, true);
}

void OrvoAnimator::BlendOutLayer(int a_layerId, float a_fadeRate, float a_targetWeight)
{
    StartLayerFade(a_layerId, a_fadeRate, a_targetWeight, false);
}

void OrvoAnimator::StartLayerFade(int a_layerId, float a_fadeRate, float a_targetWeight, bool a_fadeIn)
{
    if (OrvoLayer* layer = GetLayer(a_layerId))
    {
        // The previous fade is stopped first, since two running on one input would overwrite each
        // other's weight every frame.
        StopSequence(layer->FadeCoroutine);
        layer->FadeCoroutine =
            StartSequence(FadeLayerWeight(a_layerId, a_fadeRate, engine::Clamp01(a_targetWeight), a_fadeIn));
    }
}

void OrvoAnimator::BlendInController(float a_fadeRate)
{
    StartControllerFade(a_fadeRate, true);
}

void OrvoAnimator::BlendOutController(float a_fadeRate)
{
    StartControllerFade(a_fadeRate, false);
}

void OrvoAnimator::StartControllerFade(float a_fadeRate, bool a_fadeIn)
{
    if (EngineController() != nullptr)
    {
        StopSequence(m_controllerFadeCoroutine);
        // The handle lives on the animator, so this fade works without an OrvoLayer registered for
        // input 1.
        m_controllerFadeCoroutine =
            StartSequence(FadeLayerWeight(k_controllerInput, a_fadeRate, a_fadeIn ? 1.0f : 0.0f, a_fadeIn));
    }
}

void OrvoAnimator::SetControllerLayerWeight(float a_weight)
{
    if (EngineController() == nullptr)
    {
        engine::Log::Warning(
            "Cannot set the animator controller's layer weight on OrvoAnimator: no animator controller is "
            "available");
        return;
    }
    m_animationLayerMixer.SetInputWeight(k_controllerInput, engine::Clamp01(a_weight));
}

void OrvoAnimator::SetControllerMask(std::shared_ptr<const engine::BodyMask> a_mask)
{
    // A null mask is refused here, whereas SetLayerMask passes null on to its layer.
    if (a_mask == nullptr)
    {
        engine::Log::Warning("Cannot set animator controller mask on OrvoAnimator with a null mask");
        return;
    }
    if (OrvoLayer* layer = GetLayer(k_controllerInput))
    {
        layer->SetMask(std::move(a_mask));
    }
}

// Walks the mixer's inputs instead of m_layers, so the controller and any input without a
// registered layer are silenced too.
void OrvoAnimator::ResetLayerWeights()
{
    if (!m_animationLayerMixer.IsValid())
    {
        return;
    }
    m_animationLayerMixer.SetInputWeight(0, 1.0f);
    for (int i = 1; i < m_animationLayerMixer.InputCount(); ++i)
    {
        m_animationLayerMixer.SetInputWeight(i, 0.0f);
    }
}

void OrvoAnimator::UpdateLayers()
{
    // This frame time is passed on without m_playbackSpeed, unlike the step in FadeLayerWeight.
    const float dt = GetTime().DeltaTime();
    for (std::size_t i = 0; i < m_transitioningLayers.size();)
    {
        if (m_transitioningLayers[i]->UpdateTransition(dt))
        {
            // A true result drops the layer from the list. The index stays put because the next
            // element slides into this place: if entry 1 of three finishes, the former entry 2 is
            // updated next, in the same pass.
            m_transitioningLayers.erase(m_transitioningLayers.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

}  // namespace Orvo
