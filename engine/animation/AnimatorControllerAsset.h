#pragma once
// The authored description of a state-machine animator: parameters, layers, states, blend trees
// and transitions. Read from JSON (format: data/controllers/README.md), validated completely at
// load; immutable afterwards and shared by every animator that plays it.
//
// All cross references (clips, masks, parameters, states) are resolved to indices at load, so the
// runtime (StateMachineController) follows them without checks. Times: state lengths in seconds,
// exit times and offsets in normalised state time, durations in seconds or normalised (see
// TransitionDef). Main thread only while loading; read-only afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec2.h"

namespace engine
{

class BodyMask;
class Clip;

enum class EAnimatorParameterType : std::int32_t
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Trigger = 3,
};

enum class EConditionMode : std::int32_t
{
    If = 0,        // bool true, trigger set
    IfNot = 1,     // bool false
    Greater = 2,   // float or int above the threshold
    Less = 3,      // float or int below the threshold
    Equals = 4,    // int equal to the threshold
    NotEqual = 5,  // int not equal to the threshold
};

// Which transitions may interrupt a running transition (checked in the order named).
enum class EInterruptionSource : std::int32_t
{
    None = 0,
    Source = 1,
    Destination = 2,
    SourceThenDestination = 3,
    DestinationThenSource = 4,
};

enum class EBlendTreeType : std::int32_t
{
    Simple1D = 0,      // by one parameter, piecewise linear between sorted thresholds
    Freeform2D = 1,    // by two parameters, gradient-band interpolation between child positions
};

enum class ELayerBlending : std::int32_t
{
    Override = 0,
    Additive = 1,
};

struct ParameterDef
{
    std::string name;
    EAnimatorParameterType type = EAnimatorParameterType::Float;
    float defaultFloat = 0.0f;
    std::int32_t defaultInt = 0;
    bool defaultBool = false;
    // A float parameter that some clip of the controller carries as a curve: the animator writes
    // it from the playing clips each pass and refuses SetFloat.
    bool curveDriven = false;
};

struct ConditionDef
{
    int parameter = 0;
    EConditionMode mode = EConditionMode::If;
    float threshold = 0.0f;
};

struct TransitionDef
{
    int destination = 0;  // state index in the layer
    std::vector<ConditionDef> conditions;
    bool hasExitTime = false;
    float exitTime = 0.0f;       // normalised time of the source state
    bool fixedDuration = true;   // seconds, or a fraction of the source state's length
    float duration = 0.0f;
    float offset = 0.0f;         // normalised start time of the destination
    EInterruptionSource interruption = EInterruptionSource::None;
    bool orderedInterruption = true;  // only transitions listed before this one may interrupt it
    // Any-state transitions only. Off by default: a condition that stays true would otherwise
    // restart the state on every pass.
    bool canTransitionToSelf = false;
};

struct BlendChildDef
{
    int clip = 0;
    float threshold = 0.0f;  // 1D
    Vec2 position;           // 2D
    float timeScale = 1.0f;
};

struct MotionDef
{
    int clip = -1;  // a single clip, or -1 for the blend tree below
    EBlendTreeType treeType = EBlendTreeType::Simple1D;
    int parameterX = -1;
    int parameterY = -1;
    std::vector<BlendChildDef> children;  // 1D: sorted by threshold
};

struct StateDef
{
    std::string name;      // unique in its layer
    std::string fullName;  // "Group.Name" inside a group, else the name
    std::string tag;
    int group = -1;
    MotionDef motion;
    float speed = 1.0f;
    int speedParameter = -1;  // a float parameter multiplying speed
    bool mirror = false;       // plays its clips' mirror images (ClipMirror), root motion reflected
    float cycleOffset = 0.0f;  // normalised, added to the state's time when sampling
    std::vector<TransitionDef> transitions;
};

struct StateGroupDef
{
    std::string name;
    int entry = 0;  // state index in the layer
};

struct LayerDef
{
    std::string name;
    float weight = 1.0f;
    ELayerBlending blending = ELayerBlending::Override;
    int mask = -1;   // index into masks, -1 for every joint
    int entry = 0;   // state index
    std::vector<StateDef> states;
    std::vector<StateGroupDef> groups;
    std::vector<TransitionDef> anyState;  // checked before the current state's own
};

struct ClipCurveBinding
{
    int parameter = 0;
    int curve = 0;
};

class AnimatorControllerAsset
{
public:
    // Finds the clip or mask that an asset names (by its string in the file). Null with the
    // reason in a_error when there is none.
    using ClipResolver =
        std::function<std::shared_ptr<const Clip>(const std::string& a_name, std::string& a_error)>;
    using MaskResolver =
        std::function<std::shared_ptr<const BodyMask>(const std::string& a_name, std::string& a_error)>;

    // Reads a controller file; clip and mask paths are relative to it. Null with the reason
    // (naming the file and the field) in a_error: the form the asset registry wants.
    static std::shared_ptr<AnimatorControllerAsset> ReadFile(const std::filesystem::path& a_path,
                                                             std::string& a_error);
    // The same with the reason as one error line.
    static std::shared_ptr<AnimatorControllerAsset> LoadFile(const std::filesystem::path& a_path);
    // From text; a_fileName only names the source in messages.
    static std::shared_ptr<AnimatorControllerAsset> Parse(std::string_view a_json,
                                                          const std::string& a_fileName,
                                                          const ClipResolver& a_clips,
                                                          const MaskResolver& a_masks, std::string& a_error);
    // Registers the loader with the asset registry (scene files name controllers by path).
    static void RegisterAssetLoader();

    const std::string& Name() const { return m_name; }
    const std::vector<ParameterDef>& Parameters() const { return m_parameters; }
    const std::vector<LayerDef>& Layers() const { return m_layers; }
    const std::vector<std::shared_ptr<const Clip>>& Clips() const { return m_clips; }
    const std::vector<std::string>& ClipNames() const { return m_clipNames; }
    const std::vector<std::shared_ptr<const BodyMask>>& Masks() const { return m_masks; }
    // Per clip: which curve feeds which curve-driven parameter.
    const std::vector<std::vector<ClipCurveBinding>>& CurveBindings() const { return m_curveBindings; }
    // -1 when absent.
    int FindParameter(std::string_view a_name) const;
    int FindLayer(std::string_view a_name) const;
    // A state of a layer by its name or full name; -1 when absent.
    int FindState(int a_layer, std::string_view a_name) const;

private:
    friend class ControllerReader;

    std::string m_name;
    std::vector<ParameterDef> m_parameters;
    std::vector<LayerDef> m_layers;
    std::vector<std::shared_ptr<const Clip>> m_clips;
    std::vector<std::string> m_clipNames;
    std::vector<std::shared_ptr<const BodyMask>> m_masks;
    std::vector<std::vector<ClipCurveBinding>> m_curveBindings;
};

}  // namespace engine
