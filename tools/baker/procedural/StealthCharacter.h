#pragma once
// The stealth characters' clip set, generated on the built-in humanoid (ProceduralSkeleton) with
// the same synthesizer as the default set, and written as runtime clips: root motion carries all
// movement (vertical too, over obstacles), curves drive the state-machine animator's
// curve-driven parameters, and animation events call the gameplay operations.
//
// Player clips: locomotion (idle, walk 1.5 m/s, run 4 m/s, walk and run turns), crouch (idle,
// walk, run), aiming (idle, forward, back, strafes, run), drag (idle, walk), fall and land, the
// parkour moves step_up, vault, vault_deep and climb, takedown_back and takedown_front,
// pickup_ground, pickup_surface, disguise, interact, access, holster, fire (event FireWeapon),
// reload, damage and death. Guard clips: shot_pistol (event WeaponShot), knockout_back and
// knockout_front (event DeathKO at the end); guards idle, walk, run, aim and die on the shared
// idle, walk, run, aim_idle and death.
//
// Curves: every player clip carries "ColY" and "ColH" (the capsule's centre height and height:
// the standing 0.9 / 1.76 outside parkour, so blends between states stay smooth), "ParkourState"
// (1 in parkour and crouch clips, whose capsule is reshaped) and, in the parkour clips, "ColOff"
// (1 while the body is in the air in the vaults and the climb: the capsule is off, so the
// controller's gravity does not pull the body out of the move); busy actions carry "BZWep" 1. Guard clips carry "ColOff", rising to 1
// in the knock-outs once the body drops.
//
// Body-part tracks: every humanoid part, in the root-motion frame. The hands' and feet's tracks
// are their contact points (the palm, 7 cm past the wrist; the sole under the ankle) rather than
// the joints, because target matching puts that point on the target; a hand's rotation is the
// character's facing, so a matched rotation turns the character to the target's facing.
//
// Parkour geometry the clips are made for (clip space: the character starts at the origin
// facing +z; obstacles are wide): step_up — a 0.3 m step whose face is 0.8 m ahead, the right sole
// on its front edge at 30 % of the clip; vault — a 1.0 m wall 0.2 m thick, face 0.8 m ahead, the
// left palm on its front top edge at 47 %; vault_deep — the same with a 1.0 m deep block;
// climb — a 2.0 m ledge, face 0.8 m ahead, the left palm 0.1 m above the edge at 35 %. While
// these play, a 0.25 m capsule centred (0, ColY, 0.06) on the root stays out of the obstacle.
//
// Deterministic: the same set every call.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace OrvoBake
{

struct StealthClipSet
{
    std::shared_ptr<engine::Skeleton> skeleton;
    std::vector<std::shared_ptr<engine::Clip>> clips;

    // Null when absent.
    std::shared_ptr<const engine::Clip> Find(std::string_view a_name) const;
};

class StealthCharacter
{
public:
    static StealthClipSet Build();
    // Writes every clip as <name>.orvoclip and the skeleton as humanoid.orvoskel into a_dir
    // (created when missing). False with one error line when a file cannot be written.
    static bool Write(const StealthClipSet& a_set, const std::filesystem::path& a_dir);

    // The clip-space geometry of the parkour moves (see above).
    static constexpr float k_stepFace = 0.8f;
    static constexpr float k_stepHeight = 0.3f;
    static constexpr float k_vaultFace = 0.8f;
    static constexpr float k_wallHeight = 1.0f;
    static constexpr float k_thinWallDepth = 0.2f;
    static constexpr float k_deepBlockDepth = 1.0f;
    static constexpr float k_ledgeHeight = 2.0f;
    static constexpr float k_capsuleRadius = 0.25f;
};

}  // namespace OrvoBake
