#pragma once
// OrvoEventDefinition: a request for an event (which one, how its entry pose is chosen, how it
// is warped onto the contacts gameplay supplies, what the trajectory does afterwards). An
// authored JSON asset that gameplay also fills at run time:
//
//   { "EventName": "vault", "MotionWarpType": "Dynamic", "RotationWarpType": "Dynamic",
//     "ContactCountToWarp": 2, "MatchPosition": true, "PositionWeight": 2 }
//
// Every field is optional (the defaults below) and named as in the class; enumerations are given
// by name ("Standard", "Dynamic", ...). Unknown fields and wrong types are one error naming the
// file and the field. The asset's name (Name) is the file's stem.
//
// Lives beside the animator rather than with the event records: it resolves its id against a
// database (OrvoAnimData), which the records sit below.
//
// Ownership: shared by everything that references it (shared_ptr). Its contacts and delay are
// overwritten by each user just before it starts an event; the animator copies the contacts at
// that moment. Main thread only.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "animation/core/EEventWarpType.h"
#include "animation/core/EOrvoEventType.h"
#include "animation/core/EPostEventTrajectoryMode.h"
#include "animation/events/EventContact.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace engine
{
class Node;
}

namespace Orvo
{

class OrvoAnimData;

class OrvoEventDefinition
{
public:
    std::string Name;  // the asset's name, used in the animator's warnings

    int Id = 0;  // index into the target database's EventNames
    std::string EventName;
    EOrvoEventType EventType = EOrvoEventType::Standard;
    int Priority = -1;  // negative always interrupts
    int ContactCountToMatch = 1;
    int ContactCountToWarp = 1;  // contact index at which warping stops
    bool ExitWithMotion = true;
    bool MatchPose = true;
    bool MatchTrajectory = true;
    EPostEventTrajectoryMode PostEventTrajectoryMode = EPostEventTrajectoryMode::Maintain;
    bool MatchTiming = false;
    float TimingWeight = 0.0f;
    EEventWarpType TimingWarpType = EEventWarpType::None;
    bool MatchPosition = false;
    float PositionWeight = 0.0f;  // per metre
    EEventWarpType MotionWarpType = EEventWarpType::None;
    bool WarpTimeScaling = false;
    int ContactCountToTimeScale = 1;
    float MinWarpTimeScale = 0.9f;
    float MaxWarpTimeScale = 1.2f;
    bool MatchRotation = false;
    float RotationWeight = 0.0f;  // per degree
    EEventWarpType RotationWarpType = EEventWarpType::None;
    std::shared_ptr<const OrvoAnimData> m_targetAnimData;

    // Desired contacts in contact order, world space (metres, yaw in degrees).
    const std::vector<EventContact>& EventContacts() const { return m_eventContacts; }
    void SetEventContacts(std::vector<EventContact> a_contacts) { m_eventContacts = std::move(a_contacts); }
    // Seconds from the start at which the first contact should happen.
    float DesiredDelay() const { return m_desiredDelay; }
    void SetDesiredDelay(float a_delay) { m_desiredDelay = a_delay; }
    // A copy of the contacts, in order.
    std::vector<EventContact> EventContactsArray() const { return m_eventContacts; }

    void ClearContacts() { m_eventContacts.clear(); }
    void AddEventContact(const EventContact& a_contact) { m_eventContacts.push_back(a_contact); }
    void AddEventContact(const engine::Vec3& a_position, float a_rotationY);
    // The yaw is the rotation's y Euler angle, in [0, 360).
    void AddEventContact(const engine::Vec3& a_position, const engine::Quat& a_rotation);
    // The node's world position and the y Euler angle of its world rotation.
    void AddEventContact(const engine::Node& a_contactTransform);
    void AddEventContacts(std::span<engine::Node* const> a_contactTransforms);
    // Contacts at the origin with yaw 0, for requests that need contacts but warp nothing.
    void AddDummyContacts(int a_dummyContactCount);

    // Resolves Id and EventName against m_targetAnimData: without a name the id gives it (or both
    // are cleared when out of range); with a name the id is the name's index, or -1 (the name
    // stays). Nothing changes without a target.
    void ValidateEventId();
    // Sets the target database and validates against it (the asset being enabled on it).
    void SetTargetAnimData(std::shared_ptr<const OrvoAnimData> a_data);

    // Parses a definition; on failure returns nullptr and puts "<file>: <problem>" in a_error.
    static std::shared_ptr<OrvoEventDefinition> Parse(std::string_view a_json, const std::string& a_fileName,
                                                      std::string& a_error);
    // The same from an object inside another asset; errors begin with a_where.
    static std::shared_ptr<OrvoEventDefinition> FromJson(const nlohmann::json& a_object, const std::string& a_where,
                                                         std::string& a_error);
    static std::shared_ptr<OrvoEventDefinition> LoadFile(const std::filesystem::path& a_path,
                                                         std::string& a_error);
    // Makes definitions loadable through the scene's asset registry (idempotent).
    static void RegisterAssetLoader();

private:
    std::vector<EventContact> m_eventContacts;
    float m_desiredDelay = 0.0f;
};

}  // namespace Orvo
