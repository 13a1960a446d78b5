#pragma once
// Turns motion files into our skeletons and clips: BVH (our own parser) and glTF 2.0 (through
// assimp, which only this library links).
//
// Root motion: the root-motion joint (the humanoid hips, else the first joint with position keys)
// is projected onto the ground for the root position, and its forward direction gives the facing
// yaw. The hips' forward axis is found from the legs at frame 0 (the direction that has the right
// upper leg on its right) or, without legs, taken as the hips' local +z. Both tracks are smoothed
// with a centred moving average. The root-motion joint is re-expressed in that moving frame, so
// the clip plays in place, and the joints above it hold the file's rest transforms: one common
// transform for every clip of a rig, so that mixing clips mixes only the body's own motion.
//
// Reference pose: the skeleton's bind pose comes from the motion's first frame (after root-motion
// extraction) unless the file's own bind is asked for. Mocap rigs like the shared data have a zero
// pose that is no rest pose (every chain along +x); additive layers and joints a clip lacks read
// the bind pose, so a real pose of the character is the better reference.
//
// Axes: files are read as right-handed, y up, with the character facing +z and its left at +x
// (BVH mocap and glTF); by default x is mirrored so that +x is the character's right, as in the
// engine. Main thread or any single thread; no shared state.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/animation/import/RawMotion.h"

namespace engine
{

enum class EReferencePose
{
    FirstFrame = 0,  // the motion's first frame
    FileBind = 1,    // the offsets / node transforms stored in the file
};

struct ClipImportSettings
{
    // File units to metres; 0 takes the format's usual unit (BVH: centimetres, as in the shared
    // mocap; glTF: metres).
    float unitScale = 0.0f;
    bool mirrorX = true;
    bool looping = false;
    bool extractRootMotion = true;
    float rootSmoothingSeconds = 0.25f;  // width of the moving average; 0 keeps the raw track
    EReferencePose referencePose = EReferencePose::FirstFrame;
    std::string rootMotionJoint;   // overrides the automatic choice when not empty
    float gltfSampleRate = 30.0f;  // glTF keys are resampled to this rate
    // When set, clips are built for this skeleton: joints are matched by name and joints the file
    // lacks hold the target's bind pose. The result's skeleton is then this one.
    std::shared_ptr<const Skeleton> targetSkeleton;
};

struct ImportedMotion
{
    std::shared_ptr<Skeleton> skeleton;
    std::vector<std::shared_ptr<Clip>> clips;
};

class ClipImporter
{
public:
    // False with one error line naming the file and the problem.
    static bool ImportBvh(const std::filesystem::path& a_path, const ClipImportSettings& a_settings,
                          ImportedMotion& a_out);
    static bool ImportBvhText(std::string_view a_text, std::string_view a_name,
                              const ClipImportSettings& a_settings, ImportedMotion& a_out);
    // One clip per animation of the file.
    static bool ImportGltf(const std::filesystem::path& a_path, const ClipImportSettings& a_settings,
                           ImportedMotion& a_out);

    // The shared back end: skeleton, root motion, reference pose and body-part tracks from a raw
    // motion. a_raw is modified (the root-motion joint becomes relative to the root frame).
    static bool BuildFromRaw(RawMotion& a_raw, const ClipImportSettings& a_settings,
                             std::shared_ptr<Skeleton>& a_skeleton, std::shared_ptr<Clip>& a_clip,
                             std::string& a_error);
};

}  // namespace engine
