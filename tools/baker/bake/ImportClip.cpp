/*
 * Imports one motion file, choosing the BVH or the glTF importer by the lower-cased extension, and
 * keeps its first clip both as an engine clip and as a BakeClip; a_clip is written only once
 * everything has succeeded.
 */
#include <algorithm>
#include <cctype>

#include "engine/animation/import/ClipImporter.h"
#include "engine/core/Log.h"
#include "tools/baker/bake/ManifestLoader.h"

namespace OrvoBake
{

bool ManifestLoader::ImportClip(const std::filesystem::path& a_file, bool a_looping, ImportedClip& a_clip,
                                std::string& a_why)
{
    std::string ext = a_file.extension().string();
    // tolower is undefined for negative values, which a plain char can hold, hence the unsigned
    // parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char a_c) { return std::tolower(a_c); });
    engine::ClipImportSettings settings;
    settings.looping = a_looping;
    // The skeleton the caller put into a_clip is the import target; on success it is replaced by
    // the one the importer returns.
    settings.targetSkeleton = a_clip.skeleton;
    engine::ImportedMotion motion;
    bool ok = false;
    {
        // The importer reports its one line to the log; it becomes this clip's error instead.
        engine::LogCapture capture;
        if (ext == ".bvh")
        {
            ok = engine::ClipImporter::ImportBvh(a_file, settings, motion);
        }
        else if (ext == ".gltf" || ext == ".glb")
        {
            ok = engine::ClipImporter::ImportGltf(a_file, settings, motion);
        }
        else
        {
            a_why = "unsupported clip format (use .bvh, .gltf or .glb)";
            return false;
        }
        if (!ok)
        {
            const auto errors = capture.Texts(engine::LogLevel::Error);
            // With several error lines the last one becomes the reason.
            a_why = errors.empty() ? "cannot import the clip" : errors.back();
            return false;
        }
    }
    if (motion.clips.empty() || !motion.skeleton)
    {
        a_why = "the file holds no animation";
        return false;
    }
    a_clip.runtime = motion.clips.front();
    a_clip.skeleton = motion.skeleton;
    a_clip.clip = BakeClip::FromEngine(*motion.skeleton, *motion.clips.front());
    return true;
}

}  // namespace OrvoBake
