// glTF 2.0 import through assimp. Only this file sees assimp's headers.

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <map>
#include <set>

#include "engine/animation/Clip.h"
#include "engine/animation/import/ClipImporter.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace engine
{
namespace
{

// Takes assimp's node and key values into engine space: unit scale on positions, then an optional
// flip of the x axis. Positions and rotations must go through the same instance, or joints would
// turn one way and be offset the other.
struct Converter
{
    float scale = 1.0f;
    bool mirror = true;

    Vec3 Position(const aiVector3D& a_v) const
    {
        const Vec3 v{a_v.x * scale, a_v.y * scale, a_v.z * scale};
        return mirror ? Vec3{-v.x, v.y, v.z} : v;
    }
    Quat Rotation(const aiQuaternion& a_q) const
    {
        // Mirroring x keeps the x part of the rotation axis and negates y and z, so a turn of +90
        // degrees about y becomes -90.
        const Quat q = Quat{a_q.x, a_q.y, a_q.z, a_q.w}.Normalized();
        return mirror ? Quat{q.x, -q.y, -q.z, q.w} : q;
    }
    // Neither unit scale nor mirror applies: a local scale is a ratio per axis, and flipping x
    // leaves its size along x unchanged.
    static Vec3 Scale(const aiVector3D& a_v) { return {a_v.x, a_v.y, a_v.z}; }
};

// Walks the tree depth first and appends each kept node before its children, so a parent's index
// is lower than its child's, as MakeSkeleton demands and ModelPose relies on. a_nodes grows in
// step with the joint arrays, so index j means the same joint in both.
void Collect(const aiNode* a_node, const std::set<std::string>& a_keep, int a_parent, RawMotion& a_raw,
             std::vector<const aiNode*>& a_nodes, const Converter& a_conv)
{
    // A node that is not kept hands its own parent index down, so its children attach to the
    // nearest kept ancestor, or become top-level joints at -1.
    int self = a_parent;
    if (a_keep.count(a_node->mName.C_Str()) != 0)
    {
        aiVector3D s;
        aiQuaternion r;
        aiVector3D t;
        a_node->mTransformation.Decompose(s, r, t);
        a_raw.jointNames.emplace_back(a_node->mName.C_Str());
        a_raw.parents.push_back(a_parent);
        a_raw.offsets.push_back({a_conv.Position(t), a_conv.Rotation(r), Converter::Scale(s)});
        a_raw.animatedPosition.push_back(false);
        a_nodes.push_back(a_node);
        self = a_raw.JointCount() - 1;
    }
    for (unsigned i = 0; i < a_node->mNumChildren; ++i)
    {
        Collect(a_node->mChildren[i], a_keep, self, a_raw, a_nodes, a_conv);
    }
}


// Samples one key track at a time in ticks. Times outside the keys hold the first or last value,
// and an empty track gives the fallback. Keys must be in ascending time: with keys at 0, 10 and
// 20, time 15 stops at the second pair and blends with t = 0.5.
template <class TKey, class TValue, class TLerp>
TValue SampleKeys(const TKey* a_keys, unsigned a_count, double a_ticks, TValue a_fallback, TLerp a_lerp)
{
    if (a_count == 0)
    {
        return a_fallback;
    }
    if (a_count == 1 || a_ticks <= a_keys[0].mTime)
    {
        return a_keys[0].mValue;
    }
    for (unsigned k = 0; k + 1 < a_count; ++k)
    {
        if (a_ticks <= a_keys[k + 1].mTime)
        {
            const double span = a_keys[k + 1].mTime - a_keys[k].mTime;
            const float t = span > 0.0 ? static_cast<float>((a_ticks - a_keys[k].mTime) / span) : 0.0f;
            return a_lerp(a_keys[k].mValue, a_keys[k + 1].mValue, t);
        }
    }
    return a_keys[a_count - 1].mValue;
}

}  // namespace

// Collects the animated nodes into one joint layout, then samples each animation at even steps
// into a copy of it and passes that to BuildFromRaw. a_out is assigned only at the end, so one
// failing animation fails the whole import and leaves a_out as it was.
bool ClipImporter::ImportGltf(const std::filesystem::path& a_path, const ClipImportSettings& a_settings,
                              ImportedMotion& a_out)
{
    const std::string name = a_path.string();
    // Only glTF reaches assimp: given anything else it tries every format it knows, and some of
    // those readers overrun their buffers on hostile input.
    std::string bytes;
    std::string readError;
    if (!ReadFileContents(a_path, bytes, readError, k_maxBinaryFileBytes))
    {
        Log::Error(Str("glTF file '", name, "': ", readError));
        return false;
    }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test for the binary container. Other content has to parse as JSON.
    if (bytes.rfind("glTF", 0) != 0)
    {
        nlohmann::json json;
        if (!ParseJson(bytes, json, readError))
        {
            Log::Error(Str("glTF file '", name, "': ", readError));
            return false;
        }
        if (!json.is_object() || !json.contains("asset") || !json["asset"].is_object())
        {
            Log::Error(Str("glTF file '", name, "': not glTF (no binary header, no \"asset\" object)"));
            return false;
        }
    }
    // The importer owns the scene, so it must outlive the node and channel pointers used below.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(name, aiProcess_ValidateDataStructure);
    if (scene == nullptr || scene->mRootNode == nullptr)
    {
        Log::Error(Str("glTF file '", name, "': ", importer.GetErrorString()));
        return false;
    }
    if (scene->mNumAnimations == 0)
    {
        Log::Error(Str("glTF file '", name, "': has no animations"));
        return false;
    }
    // Joints: every animated node and its ancestors below the scene root.
    std::set<std::string> keep;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* anim = scene->mAnimations[a];
        for (unsigned c = 0; c < anim->mNumChannels; ++c)
        {
            const aiNode* node = scene->mRootNode->FindNode(anim->mChannels[c]->mNodeName);
            // The scene root is a joint only when it is animated itself (a single-rooted file
            // becomes assimp's root node).
            if (node == scene->mRootNode)
            {
                keep.insert(node->mName.C_Str());
            }
            // A channel whose node is not found adds nothing, as the null pointer ends this loop
            // at once.
            for (; node != nullptr && node != scene->mRootNode; node = node->mParent)
            {
                keep.insert(node->mName.C_Str());
            }
        }
    }
    Converter conv;
    conv.scale = a_settings.unitScale > 0.0f ? a_settings.unitScale : 1.0f;
    conv.mirror = a_settings.mirrorX;
    RawMotion layout;
    std::vector<const aiNode*> nodes;
    Collect(scene->mRootNode, keep, -1, layout, nodes, conv);
    if (layout.JointCount() == 0)
    {
        Log::Error(Str("glTF file '", name, "': its animations move no node"));
        return false;
    }

    ImportedMotion result;
    // A copy, because the target skeleton is replaced after the first animation.
    ClipImportSettings settings = a_settings;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* anim = scene->mAnimations[a];
        const double ticksPerSecond = anim->mTicksPerSecond > 0.0 ? anim->mTicksPerSecond : 1.0;
        const double duration = anim->mDuration / ticksPerSecond;
        const float rate = settings.gltfSampleRate > 0.0f ? settings.gltfSampleRate : 30.0f;
        // Each animation needs a fresh copy, since BuildFromRaw rewrites the local transforms it
        // is given.
        RawMotion raw = layout;
        raw.name = anim->mName.length > 0 ? anim->mName.C_Str() : Str(a_path.stem().string(), "_", a);
        // The frame count must fit an int and the poses memory; written so that NaN fails too.
        if (!(duration >= 0.0 && duration * rate < Clip::k_maxFrames))
        {
            Log::Error(Str("glTF file '", name, "': animation '", raw.name, "' lasts ", duration,
                           " s, more than ", Clip::k_maxFrames, " frames at ", rate, " per second"));
            return false;
        }
        // The extra frame puts samples on both the start and the end. At 30 per second, 1.02 s
        // gives 30.6, rounded to 31 steps and 32 frames, and the frame time stretches to 1.02 / 31
        // s to fit exactly. A zero-length animation gets one frame and a time of 1 / rate, because
        // BuildFromRaw divides by the frame time.
        const int frames = std::max(1, static_cast<int>(std::lround(duration * rate)) + 1);
        raw.frameCount = frames;
        raw.frameTime = frames > 1 ? static_cast<float>(duration / (frames - 1)) : 1.0f / rate;
        raw.locals.resize(static_cast<std::size_t>(frames) * nodes.size());
        std::map<std::string, const aiNodeAnim*> channels;
        for (unsigned c = 0; c < anim->mNumChannels; ++c)
        {
            // If two channels name the same node, the later one wins.
            channels[anim->mChannels[c]->mNodeName.C_Str()] = anim->mChannels[c];
        }
        for (std::size_t j = 0; j < nodes.size(); ++j)
        {
            const auto it = channels.find(raw.jointNames[j]);
            const aiNodeAnim* ch = it != channels.end() ? it->second : nullptr;
            // A single position key is a constant, not motion. The flag matters for rigs that are
            // not humanoid, where the first joint with it set becomes the root-motion joint.
            raw.animatedPosition[j] = ch != nullptr && ch->mNumPositionKeys > 1;
            aiVector3D bindS;
            aiQuaternion bindR;
            aiVector3D bindT;
            // The fallbacks stay in file space because the sampled result is converted below; the
            // offsets in the layout are already converted and would be scaled and mirrored twice.
            nodes[j]->mTransformation.Decompose(bindS, bindR, bindT);
            for (int f = 0; f < frames; ++f)
            {
                // Spreads the frames evenly over the duration: for 2 s in 61 frames at 1000 ticks
                // per second, frame 15 is at 0.5 s, or tick 500.
                const double ticks = frames > 1 ? duration * f / (frames - 1) * ticksPerSecond : 0.0;
                Transform& local = raw.Local(f, static_cast<int>(j));
                if (ch == nullptr)
                {
                    local = raw.offsets[j];
                    continue;
                }
                auto lerpV = [](const aiVector3D& a_a, const aiVector3D& a_b, float a_t)
                { return a_a + (a_b - a_a) * a_t; };
                auto slerpQ = [](const aiQuaternion& a_a, const aiQuaternion& a_b, float a_t)
                {
                    aiQuaternion out;
                    aiQuaternion::Interpolate(out, a_a, a_b, a_t);
                    return out;
                };
                local.translation =
                    conv.Position(SampleKeys(ch->mPositionKeys, ch->mNumPositionKeys, ticks, bindT, lerpV));
                local.rotation =
                    conv.Rotation(SampleKeys(ch->mRotationKeys, ch->mNumRotationKeys, ticks, bindR, slerpQ));
                local.scale =
                    Converter::Scale(SampleKeys(ch->mScalingKeys, ch->mNumScalingKeys, ticks, bindS, lerpV));
            }
        }
        std::shared_ptr<Skeleton> skeleton;
        std::shared_ptr<Clip> clip;
        std::string error;
        if (!BuildFromRaw(raw, settings, skeleton, clip, error))
        {
            Log::Error(Str("glTF file '", name, "': animation '", raw.name, "': ", error));
            return false;
        }
        // The first clip's skeleton also fixes the bind pose, so later clips do not bring in one
        // from their own first frame. If the caller gave a target, this is a copy of it.
        if (!result.skeleton)
        {
            // Later animations are built onto the first one's skeleton so all clips share it.
            result.skeleton = skeleton;
            settings.targetSkeleton = skeleton;
        }
        result.clips.push_back(std::move(clip));
    }
    a_out = std::move(result);
    return true;
}

}  // namespace engine
