/*
 * Describes an event to play: its settings come from JSON, its contacts are added at run time, and
 * its event id is resolved against the animation data it targets. Loading goes from LoadFile or
 * Parse to FromJson, which fills the fields but does not check the id. Id and EventName are
 * brought into agreement by ValidateEventId, which needs target data and runs whenever
 * SetTargetAnimData is called. Contacts are kept in the order they are added.
 */
#include "animation/core/OrvoEventDefinition.h"

#include <nlohmann/json.hpp>

#include "animation/core/JsonFieldReader.h"
#include "animation/records/OrvoAnimData.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/Node.h"

namespace Orvo
{

void OrvoEventDefinition::AddEventContact(const engine::Vec3& a_position, float a_rotationY)
{
    m_eventContacts.emplace_back(a_position, a_rotationY);
}

// Only the turn about the y axis is kept from the rotation; pitch and roll are dropped.
void OrvoEventDefinition::AddEventContact(const engine::Vec3& a_position, const engine::Quat& a_rotation)
{
    m_eventContacts.emplace_back(a_position, a_rotation.EulerAngles().y);
}

void OrvoEventDefinition::AddEventContact(const engine::Node& a_contactTransform)
{
    AddEventContact(a_contactTransform.Position(), a_contactTransform.Rotation());
}

// Null entries are skipped without leaving a gap, so fewer contacts than a_contactTransforms has
// entries may be added, and later ones move up in the order.
void OrvoEventDefinition::AddEventContacts(std::span<engine::Node* const> a_contactTransforms)
{
    for (const engine::Node* node : a_contactTransforms)
    {
        if (node != nullptr)
        {
            AddEventContact(*node);
        }
    }
}

// Placeholders at the origin with no rotation, appended after any existing contacts. A count of
// zero or less adds nothing.
void OrvoEventDefinition::AddDummyContacts(int a_dummyContactCount)
{
    for (int i = 0; i < a_dummyContactCount; ++i)
    {
        m_eventContacts.emplace_back(engine::Vec3::Zero(), 0.0f);
    }
}

// The name takes precedence over the id, and the id is used only when the name is empty. With
// names Jump and Roll, an empty name and Id 1 give Roll. If the next target lists Roll first, the
// stored name then moves Id to 0. Without target data both fields stay untouched.
void OrvoEventDefinition::ValidateEventId()
{
    if (m_targetAnimData == nullptr)
    {
        return;
    }
    const std::vector<std::string>& names = m_targetAnimData->EventNames;
    if (EventName.empty())
    {
        if (Id >= 0 && static_cast<std::size_t>(Id) < names.size())
        {
            EventName = names[static_cast<std::size_t>(Id)];
        }
        else
        {
            Id = -1;
            EventName.clear();
        }
        return;
    }
    // Starting from -1 means a name the data does not list leaves the id invalid, while EventName
    // is kept and can still match another target. With duplicate names the first one wins.
    Id = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] == EventName)
        {
            Id = static_cast<int>(i);
            return;
        }
    }
}

// The data must be stored before validation, which reads it through m_targetAnimData. Passing null
// drops the old target but leaves Id and EventName as last resolved.
void OrvoEventDefinition::SetTargetAnimData(std::shared_ptr<const OrvoAnimData> a_data)
{
    m_targetAnimData = std::move(a_data);
    ValidateEventId();
}

namespace
{
using Warp = EEventWarpType;
// Shared by the timing, motion and rotation warp fields so they accept the same words. Being at
// namespace scope, the list's backing array lives as long as the program.
constexpr std::initializer_list<std::pair<const char*, Warp>> k_warpNames = {
    {"None", Warp::None}, {"Snap", Warp::Snap}, {"Linear", Warp::Linear}, {"Dynamic", Warp::Dynamic}};
}  // namespace

std::shared_ptr<OrvoEventDefinition> OrvoEventDefinition::FromJson(const nlohmann::json& a_object,
                                                                   const std::string& a_where,
                                                                   std::string& a_error)
{
    auto d = std::make_shared<OrvoEventDefinition>();
    JsonFieldReader read(a_object, a_where);
    read.String("Name", d->Name);
    read.Int("Id", d->Id);
    read.String("EventName", d->EventName);
    read.Enum("EventType", d->EventType,
              {{"Standard", EOrvoEventType::Standard}, {"Loop", EOrvoEventType::Loop},
               {"Sequence", EOrvoEventType::Sequence}});
    read.Int("Priority", d->Priority);
    read.Int("ContactCountToMatch", d->ContactCountToMatch);
    read.Int("ContactCountToWarp", d->ContactCountToWarp);
    read.Bool("ExitWithMotion", d->ExitWithMotion);
    read.Bool("MatchPose", d->MatchPose);
    read.Bool("MatchTrajectory", d->MatchTrajectory);
    read.Enum("PostEventTrajectoryMode", d->PostEventTrajectoryMode,
              {{"Reset", EPostEventTrajectoryMode::Reset}, {"Maintain", EPostEventTrajectoryMode::Maintain},
               {"InheritEvent", EPostEventTrajectoryMode::InheritEvent},
               {"Pause", EPostEventTrajectoryMode::Pause}});
    read.Bool("MatchTiming", d->MatchTiming);
    read.Float("TimingWeight", d->TimingWeight);
    read.Enum("TimingWarpType", d->TimingWarpType, k_warpNames);
    read.Bool("MatchPosition", d->MatchPosition);
    read.Float("PositionWeight", d->PositionWeight);
    read.Enum("MotionWarpType", d->MotionWarpType, k_warpNames);
    read.Bool("WarpTimeScaling", d->WarpTimeScaling);
    read.Int("ContactCountToTimeScale", d->ContactCountToTimeScale);
    read.Float("MinWarpTimeScale", d->MinWarpTimeScale);
    read.Float("MaxWarpTimeScale", d->MaxWarpTimeScale);
    read.Bool("MatchRotation", d->MatchRotation);
    read.Float("RotationWeight", d->RotationWeight);
    read.Enum("RotationWarpType", d->RotationWarpType, k_warpNames);
    read.Float("DesiredDelay", d->m_desiredDelay);
    // The single reads above are not checked one by one; Finish gives the verdict for the whole
    // object. On failure the partly filled definition is discarded, so callers never receive it.
    if (!read.Finish(a_error))
    {
        return nullptr;
    }
    return d;
}

std::shared_ptr<OrvoEventDefinition> OrvoEventDefinition::Parse(std::string_view a_json,
                                                                const std::string& a_fileName,
                                                                std::string& a_error)
{
    nlohmann::json root;
    if (!ParseJsonAsset(a_json, a_fileName, root, a_error))
    {
        return nullptr;
    }
    std::shared_ptr<OrvoEventDefinition> d = FromJson(root, a_fileName, a_error);
    // A definition without a name takes the file's, minus folder and extension: events/Roll.json
    // gives Roll. FromJson called directly leaves the name empty.
    if (d != nullptr && d->Name.empty())
    {
        d->Name = std::filesystem::path(a_fileName).stem().string();
    }
    return d;
}

std::shared_ptr<OrvoEventDefinition> OrvoEventDefinition::LoadFile(const std::filesystem::path& a_path,
                                                                   std::string& a_error)
{
    return LoadJsonAsset<OrvoEventDefinition>(a_path, a_error);
}

void OrvoEventDefinition::RegisterAssetLoader()
{
    // The check makes repeated calls harmless and leaves a loader that is already registered for
    // this type in place.
    if (!engine::AssetRegistry::HasLoader<OrvoEventDefinition>())
    {
        engine::AssetRegistry::RegisterLoader<OrvoEventDefinition>(&OrvoEventDefinition::LoadFile);
    }
}

}  // namespace Orvo
