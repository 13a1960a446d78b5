#pragma once
// Small fixtures for the animation tests: a three-joint chain and clips whose poses and root
// motion are easy to predict.

#include <memory>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace animtest
{

// root -> mid -> tip, bind translations (0,1,0) each, identity rotations.
inline std::shared_ptr<engine::Skeleton> MakeChain()
{
    auto skeleton = std::make_shared<engine::Skeleton>();
    skeleton->AddJoint("root", -1, {{0.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->AddJoint("mid", 0, {{0.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->AddJoint("tip", 1, {{0.0f, 1.0f, 0.0f}, engine::Quat::Identity(), engine::Vec3::One()});
    skeleton->SetRootMotionJoint(0);
    return skeleton;
}

// A 3-joint clip holding every joint at translation (a_x, 1, 0) and a yaw of a_yaw degrees for
// its whole length (2 frames, 1 s).
inline std::shared_ptr<engine::Clip> MakePoseClip(float a_x, float a_yaw = 0.0f)
{
    auto clip = std::make_shared<engine::Clip>("pose", 2, 1.0f, 3, true);
    for (int f = 0; f < 2; ++f)
    {
        for (int j = 0; j < 3; ++j)
        {
            clip->SetKey(f, j, {{a_x, 1.0f, 0.0f}, engine::Quat::FromYaw(a_yaw), engine::Vec3::One()});
        }
    }
    return clip;
}

// A clip without joints that moves forward (+z) at a_speed m/s and turns a_turnRate deg/s,
// sampled at 10 frames per second over a_length seconds.
inline std::shared_ptr<engine::Clip> MakeMotionClip(float a_length, bool a_looping, float a_speed = 1.0f,
                                                    float a_turnRate = 0.0f)
{
    auto clip = std::make_shared<engine::Clip>(engine::Clip::Timed("motion", a_length, a_looping, 10.0f));
    // Integrate the path so that the track is a true circle arc when turning.
    engine::Vec3 position = engine::Vec3::Zero();
    const float dt = a_length / static_cast<float>(clip->FrameCount() - 1);
    for (int f = 0; f < clip->FrameCount(); ++f)
    {
        const float t = clip->FrameTime(f);
        clip->SetRootKey(f, position, a_turnRate * t);
        const int steps = 16;
        for (int s = 0; s < steps; ++s)
        {
            const float mid = t + (static_cast<float>(s) + 0.5f) * dt / steps;
            position += engine::DirectionFromYaw(a_turnRate * mid) * (a_speed * dt / steps);
        }
    }
    return clip;
}

}  // namespace animtest
