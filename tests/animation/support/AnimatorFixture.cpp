/*
 * Builds pose databases in memory and runs animated characters over them in a small world. The
 * public Add methods of the builder first register clip assets, then append one contiguous run of
 * poses, then store a record holding that run's first and last pose ids. Ids are plain vector
 * indices, so they stay valid only while entries are appended and not removed or reordered. The
 * scene takes a finished database, hands it to an animator on a new node, and advances everything
 * through the world's step.
 */
#include "tests/animation/support/AnimatorFixture.h"

#include <cmath>

#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Clip.h"

namespace orvotest
{

using Orvo::EOrvoAnimtype;
using Orvo::ETags;

DatabaseBuilder::DatabaseBuilder(std::vector<float> a_predictionTimes, int a_joints, float a_poseInterval)
    : m_data(std::make_shared<Orvo::OrvoAnimData>())
{
    m_data->PosePredictionTimes = std::move(a_predictionTimes);
    // Only the size matters to the builder: AddPoses reads it back as the joint count of each
    // pose.
    m_data->MatchBones.assign(static_cast<std::size_t>(a_joints), 0);
    // Must be above zero, since AddPoses divides by it.
    m_data->PoseInterval = a_poseInterval;
}

int DatabaseBuilder::AddClipAsset(float a_length, bool a_looping)
{
    const int id = static_cast<int>(m_data->Clips.size());
    m_data->Clips.push_back(std::make_shared<engine::Clip>(
        engine::Clip::Timed("clip" + std::to_string(id), a_length, a_looping)));
    return id;
}

int DatabaseBuilder::AddPoses(float a_length, bool a_looping, int a_animId, int a_primaryClipId,
                              EOrvoAnimtype a_type, float a_speed, ETags a_tags)
{
    const float interval = m_data->PoseInterval;
    // Both ends are sampled, hence the extra one: 1.0 s at 0.1 s gives 11 poses, at 0.0 to 1.0.
    // The small bias keeps a quotient that rounds to just under a whole number from losing the
    // last pose.
    const int count = static_cast<int>(std::floor(a_length / interval + 1e-4f)) + 1;
    const int first = static_cast<int>(m_data->Poses.size());
    const int joints = static_cast<int>(m_data->MatchBones.size());
    const int points = static_cast<int>(m_data->PosePredictionTimes.size());
    for (int k = 0; k < count; ++k)
    {
        const int id = first + k;
        const float time = static_cast<float>(k) * interval;
        Orvo::PoseData pose(id, a_primaryClipId, -1, time, engine::Vec3(0, 0, a_speed), joints, points, 1.0f,
                            a_tags, ETags::None, Orvo::EGenericTags::None, Orvo::EUserTags::None, a_type);
        pose.AnimId = a_animId;
        // Looping runs wrap around and others stop at their own ends. With first 11 and count 11,
        // pose 21 leads to 11 when looping and to itself when not.
        pose.NextPoseId = k + 1 < count ? id + 1 : (a_looping ? first : id);
        pose.LastPoseId = k > 0 ? id - 1 : (a_looping ? first + count - 1 : id);
        // A database built with zero joints has no first joint to write.
        if (joints > 0)
        {
            pose.JointsData[0].Position = engine::Vec3(0, 0, time);
        }
        for (int i = 0; i < points; ++i)
        {
            const float t = m_data->PosePredictionTimes[static_cast<std::size_t>(i)];
            // At speed 2, prediction times -0.2 and 1.0 give z = -0.4 and 2.0, so negative times
            // lie behind the character.
            pose.Trajectory[static_cast<std::size_t>(i)] =
                Orvo::TrajectoryPoint(engine::Vec3(0, 0, a_speed * t), 0.0f);
        }
        m_data->Poses.push_back(std::move(pose));
    }
    m_lastStart = first;
    return first;
}

int DatabaseBuilder::AddClip(float a_length, bool a_looping, float a_speed, ETags a_tags)
{
    const int clip = AddClipAsset(a_length, a_looping);
    const int anim = static_cast<int>(m_data->ClipsData.size());
    const int first = AddPoses(a_length, a_looping, anim, clip, EOrvoAnimtype::Clip, a_speed, a_tags);
    // The end id is inclusive, and is the last pose just appended.
    m_data->ClipsData.emplace_back(first, static_cast<int>(m_data->Poses.size()) - 1, clip, a_looping);
    return anim;
}

int DatabaseBuilder::AddComposite(float a_lengthA, float a_lengthB, float a_speed)
{
    const int clipA = AddClipAsset(a_lengthA, false);
    const int clipB = AddClipAsset(a_lengthB, false);
    const int anim = static_cast<int>(m_data->Composites.size());
    // One run of poses spans both clips, so pose times continue past a_lengthA instead of
    // restarting for clip B.
    const int first =
        AddPoses(a_lengthA + a_lengthB, false, anim, clipA, EOrvoAnimtype::Composite, a_speed, ETags::None);
    m_data->Composites.emplace_back(first, static_cast<int>(m_data->Poses.size()) - 1, clipA, clipB,
                                    a_lengthA, a_lengthB);
    return anim;
}

int DatabaseBuilder::AddBlendSpace(const std::vector<float>& a_lengths,
                                   const std::vector<engine::Vec2>& a_positions, bool a_normalizeTime)
{
    std::vector<std::int32_t> clips;
    for (const float length : a_lengths)
    {
        clips.push_back(AddClipAsset(length, true));
    }
    const int anim = static_cast<int>(m_data->BlendSpaces.size());
    const Orvo::BlendSpaceData space(0, 0, a_normalizeTime, engine::Vec2(1, 1), engine::Vec2(1, 1), clips,
                                     a_positions);
    // Pose count and times come from the first length alone, so a_lengths must not be empty. The
    // record starts with a 0 to 0 range, which is filled in below once the poses exist.
    const int first =
        AddPoses(a_lengths[0], true, anim, space.ClipIds[0], EOrvoAnimtype::BlendSpace, 1.0f, ETags::None);
    m_data->BlendSpaces.push_back(space);
    m_data->BlendSpaces.back().StartPoseId = first;
    m_data->BlendSpaces.back().EndPoseId = static_cast<int>(m_data->Poses.size()) - 1;
    return anim;
}

int DatabaseBuilder::AddBlendClip(const std::vector<float>& a_lengths, const std::vector<float>& a_weightings)
{
    std::vector<std::int32_t> clips;
    for (const float length : a_lengths)
    {
        clips.push_back(AddClipAsset(length, true));
    }
    const int anim = static_cast<int>(m_data->BlendClips.size());
    const Orvo::BlendClipData blend(0, 0, false, clips, a_weightings);
    // The primary clip comes from the record's own list when it has one, otherwise from the first
    // asset created here.
    const int primary = blend.ClipIds.empty() ? clips[0] : blend.ClipIds[0];
    const int first =
        AddPoses(a_lengths[0], true, anim, primary, EOrvoAnimtype::BlendClip, 1.0f, ETags::None);
    m_data->BlendClips.push_back(blend);
    m_data->BlendClips.back().StartPoseId = first;
    m_data->BlendClips.back().EndPoseId = static_cast<int>(m_data->Poses.size()) - 1;
    return anim;
}

std::shared_ptr<Orvo::OrvoAnimData> DatabaseBuilder::Build()
{
    // Calibration sets already put in through Data() are kept. The returned pointer shares the
    // builder's database, so later Add calls change it too.
    if (m_data->CalibrationSets.empty())
    {
        m_data->InitializeCalibration({});
    }
    return m_data;
}

AnimatorScene::AnimatorScene(engine::JobBackend a_backend, int a_workers)
    : m_jobs(a_backend, a_workers), m_world(std::make_unique<engine::World>())
{
}

AnimatorScene::~AnimatorScene()
{
    // Characters hold raw pointers and handles to components in the world, so they go first. The
    // world is then destroyed while the job system and its scope, both members, are still alive.
    m_characters.clear();
    m_world.reset();
}

Character& AnimatorScene::AddCharacter(std::shared_ptr<Orvo::OrvoAnimData> a_data, const char* a_name)
{
    auto character = std::make_unique<Character>();
    character->node = &m_world->CreateNode(a_name);
    character->engineAnimator = &character->node->AddComponent<engine::AnimationComponent>();
    character->animator = &character->node->AddComponent<Orvo::OrvoAnimator>();
    character->handle = engine::Handle<Orvo::OrvoAnimator>(character->animator);
    // The database is in place before the generator is added and before any step runs.
    character->animator->m_animData.push_back(std::move(a_data));
    character->generator = &character->node->AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>();
    m_characters.push_back(std::move(character));
    // Each character is allocated separately, so this reference survives growth of the vector when
    // more are added.
    return *m_characters.back();
}

void AnimatorScene::Step(float a_deltaTime)
{
    m_world->Step(a_deltaTime);
}

}  // namespace orvotest
