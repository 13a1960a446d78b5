/*
 * Turns a JSON bake manifest into a BakePlan, importing its clips through the importer the caller
 * supplies. Load reads the text; Parse walks it with one Reader, which keeps the first error and
 * remembers which values were looked up. Sections are read in order of dependence: tag names and
 * match bones come first, because clips, ranges and calibration sets are checked against them, and
 * the joint checks wait until the clips are in. After an error the loops over sections stop and
 * Parse returns nothing, while warnings go to the log and leave the plan standing.
 */
#include "tools/baker/bake/ManifestLoader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/animation/ClipMirror.h"
#include "engine/animation/HumanBone.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace OrvoBake
{
namespace
{
using engine::Str;
using nlohmann::json;

// A JSON number that fits a float (JSON can spell numbers far beyond float range).
bool ToFloat(const json& a_v, float& a_out)
{
    if (!a_v.is_number())
    {
        return false;
    }
    const double d = a_v.get<double>();
    // The range is tested as a double, before narrowing: 1e39 is a finite double but lies beyond
    // the largest float, about 3.4e38, and is refused.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    {
        return false;
    }
    // Written only on success, so a caller's default survives a bad value.
    a_out = static_cast<float>(d);
    return true;
}

// Reads typed fields with the path of each value, keeping the first error.
class Reader
{
public:
    // a_why is held by reference and must outlive the Reader; it stays untouched until the first
    // Fail.
    Reader(std::string a_name, std::string& a_why) : m_name(std::move(a_name)), m_why(a_why) {}

    // Once false it stays false. Loops test it to stop after an error.
    bool Ok() const { return m_ok; }
    // One warning line naming the manifest and the field; the bake goes on.
    void Warn(const std::string& a_path, const std::string& a_problem) const
    {
        engine::Log::Warning(Str(m_name, ": ", a_path, ": ", a_problem));
    }
    // Warns about every field of a_obj (and of the objects inside it) that nothing read: a
    // misspelt key would otherwise leave its default in silence.
    void WarnUnread(const json& a_obj, const std::string& a_path) const
    {
        for (auto it = a_obj.begin(); it != a_obj.end(); ++it)
        {
            const std::string path = Join(a_path, it.key().c_str());
            // Values are recognised by their address, so a_obj must belong to the very document
            // that Get read from, neither copied nor changed in between.
            if (m_seen.count(&*it) == 0)
            {
                Warn(path, "unknown field (ignored)");
                // An unread object is reported once and not entered, since nothing inside it can
                // have been read either.
                continue;
            }
            if (it->is_object())
            {
                WarnUnread(*it, path);
            }
            else if (it->is_array())
            {
                // Array elements are reached by index and not through Get, so they are not in
                // m_seen themselves. Only the fields of objects among them are checked; plain
                // strings and numbers draw no warning.
                for (std::size_t i = 0; i < it->size(); ++i)
                {
                    if ((*it)[i].is_object())
                    {
                        WarnUnread((*it)[i], Str(path, "[", i, "]"));
                    }
                }
            }
        }
    }
    bool Fail(const std::string& a_path, const std::string& a_problem)
    {
        // Only the first problem reaches m_why; later calls change nothing. The result is always
        // false, so a bool method can report and return in one statement, as Vector does.
        if (m_ok)
        {
            m_ok = false;
            m_why = Str(m_name, ": ", a_path, ": ", a_problem);
        }
        return false;
    }

    // The lookup behind the typed reads. Null means there is nothing to read: an absent optional
    // key gives null without an error, so the caller's default stays. The pointer refers into the
    // document and lives no longer than it.
    const json* Get(const json& a_obj, const std::string& a_path, const char* a_key, bool a_required = false)
    {
        // Elements of arrays arrive here without a type check of their own, so this is where a
        // number in place of a clip object is reported.
        if (!a_obj.is_object())
        {
            Fail(a_path, "expected an object");
            return nullptr;
        }
        const auto it = a_obj.find(a_key);
        if (it == a_obj.end())
        {
            if (a_required)
            {
                Fail(Join(a_path, a_key), "is required");
            }
            return nullptr;
        }
        m_seen.insert(&*it);
        return &*it;
    }
    void Number(const json& a_obj, const std::string& a_path, const char* a_key, float& a_out,
                bool a_required = false)
    {
        if (const json* v = Get(a_obj, a_path, a_key, a_required))
        {
            // An absent key and a value that is not a usable number both leave a_out as it was;
            // only the second is an error.
            if (!ToFloat(*v, a_out))
            {
                Fail(Join(a_path, a_key), "expected a number");
            }
        }
    }
    // A value read above that must lie in [a_min, a_max].
    void Within(const std::string& a_path, const char* a_key, double a_value, double a_min, double a_max)
    {
        // Checks the final value, which is the default when the key was absent. The negated form
        // also refuses NaN, for which both comparisons are false. After an earlier error nothing
        // is tested, as the value may not be the manifest's.
        if (Ok() && !(a_value >= a_min && a_value <= a_max))
        {
            Fail(Join(a_path, a_key), Str(a_value, " is outside [", a_min, ", ", a_max, "]"));
        }
    }
    void Int(const json& a_obj, const std::string& a_path, const char* a_key, int& a_out)
    {
        if (const json* v = Get(a_obj, a_path, a_key))
        {
            // Numbers spelt with a fraction or exponent, such as 1.0, are not integers to
            // nlohmann::json and are refused. Reading 64 bits lets the range be tested before
            // narrowing: 3000000000 is above 2147483647 and fails.
            if (!v->is_number_integer() || v->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                v->get<std::int64_t>() > std::numeric_limits<int>::max())
            {
                Fail(Join(a_path, a_key), "expected an integer");
                return;
            }
            a_out = static_cast<int>(v->get<std::int64_t>());
        }
    }
    void Bool(const json& a_obj, const std::string& a_path, const char* a_key, bool& a_out)
    {
        if (const json* v = Get(a_obj, a_path, a_key))
        {
            if (!v->is_boolean())
            {
                Fail(Join(a_path, a_key), "expected true or false");
                return;
            }
            a_out = v->get<bool>();
        }
    }
    void String(const json& a_obj, const std::string& a_path, const char* a_key, std::string& a_out,
                bool a_required = false)
    {
        if (const json* v = Get(a_obj, a_path, a_key, a_required))
        {
            if (!v->is_string())
            {
                Fail(Join(a_path, a_key), "expected a string");
                return;
            }
            a_out = v->get<std::string>();
        }
    }
    void Strings(const json& a_obj, const std::string& a_path, const char* a_key,
                 std::vector<std::string>& a_out)
    {
        if (const json* v = Get(a_obj, a_path, a_key))
        {
            if (!v->is_array())
            {
                Fail(Join(a_path, a_key), "expected an array of strings");
                return;
            }
            // The manifest's list replaces the default instead of adding to it: an empty array
            // gives an empty list, while an absent key keeps what was there.
            a_out.clear();
            for (std::size_t i = 0; i < v->size(); ++i)
            {
                // Elements before a bad one stay in a_out, which does no harm to the result
                // because the failed Reader makes Parse drop the whole plan.
                if (!(*v)[i].is_string())
                {
                    Fail(Str(Join(a_path, a_key), "[", i, "]"), "expected a string");
                    return;
                }
                a_out.push_back((*v)[i].get<std::string>());
            }
        }
    }
    void Numbers(const json& a_obj, const std::string& a_path, const char* a_key, std::vector<float>& a_out)
    {
        if (const json* v = Get(a_obj, a_path, a_key))
        {
            if (!v->is_array())
            {
                Fail(Join(a_path, a_key), "expected an array of numbers");
                return;
            }
            a_out.clear();
            for (std::size_t i = 0; i < v->size(); ++i)
            {
                float f = 0.0f;
                // The element goes through a local variable and is tested like a single number, so
                // one beyond float range also fails, with its index in the message, as in
                // predictionTimes[2].
                if (!ToFloat((*v)[i], f))
                {
                    Fail(Str(Join(a_path, a_key), "[", i, "]"), "expected a number");
                    return;
                }
                a_out.push_back(f);
            }
        }
    }
    // A fixed-size numeric array ([x, y] or [x, y, z]).
    bool Vector(const json& a_v, const std::string& a_path, std::size_t a_n, float* a_out)
    {
        // The length must match exactly: three numbers where [x, y] is expected are an error, and
        // the third is not silently dropped.
        if (!a_v.is_array() || a_v.size() != a_n)
        {
            return Fail(a_path, Str("expected an array of ", a_n, " numbers"));
        }
        for (std::size_t i = 0; i < a_n; ++i)
        {
            // A bad element leaves the earlier ones already written to a_out, so callers must look
            // at the result or at Ok before relying on the numbers.
            if (!ToFloat(a_v[i], a_out[i]))
            {
                return Fail(a_path, Str("expected an array of ", a_n, " numbers"));
            }
        }
        return true;
    }
    void Vec2(const json& a_obj, const std::string& a_path, const char* a_key, engine::Vec2& a_out)
    {
        if (const json* v = Get(a_obj, a_path, a_key))
        {
            // Read into a local array first, so that a half-read pair never reaches a_out.
            float f[2];
            if (Vector(*v, Join(a_path, a_key), 2, f))
            {
                a_out = {f[0], f[1]};
            }
        }
    }
    // Tag names to bits, looked up in a name list.
    template <class T>
    void Tags(const json& a_obj, const std::string& a_path, const char* a_key,
              const std::vector<std::string>& a_names, T& a_out)
    {
        // Starts empty, so an absent key adds no bits.
        std::vector<std::string> names;
        Strings(a_obj, a_path, a_key, names);
        for (const auto& n : names)
        {
            // The list's size stands for "not found". A name's position is its bit, so reordering
            // the manifest's name list changes the baked bits: with the tags walk and run, run is
            // bit 1 and adds the value 2.
            std::size_t bit = a_names.size();
            for (std::size_t i = 0; i < a_names.size(); ++i)
            {
                if (a_names[i] == n)
                {
                    bit = i;
                    break;
                }
            }
            if (bit == a_names.size())
            {
                Fail(Join(a_path, a_key), Str("unknown tag \"", n, "\""));
                return;
            }
            // Adds to the bits a_out already holds. The shift is done unsigned because user tags
            // can reach bit 31, and it needs a bit below 32: Parse refuses longer name lists
            // before any loop that reads tags can run.
            a_out =
                static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(a_out) | (1u << bit)));
        }
    }
    void GenericTags(const json& a_obj, const std::string& a_path, const char* a_key,
                     Orvo::EGenericTags& a_out)
    {
        // These names own bits 0 to 7; the numbered form below covers the remaining bits.
        static const std::pair<const char*, int> k_names[] = {
            {"FootStep_Left", 0},        {"FootStep_Right", 1},      {"DisableWarp_Position", 2},
            {"DisableWarp_Rotation", 3}, {"DisableMatching", 4},     {"PoseFavour", 5},
            {"DisableWarp_TrajLat", 6},  {"DisableWarp_TrajLong", 7}};
        std::vector<std::string> names;
        Strings(a_obj, a_path, a_key, names);
        for (const auto& n : names)
        {
            int bit = -1;
            for (const auto& [name, b] : k_names)
            {
                if (n == name)
                {
                    bit = b;
                }
            }
            // Accepts GenericTag9 to GenericTag32 for bits 8 to 31. For GenericTag12 the digits
            // start after the ten letters of the prefix, the number is 12 and the bit 11.
            // GenericTag8 is refused, since that bit has a name of its own.
            if (bit < 0 && n.rfind("GenericTag", 0) == 0)
            {
                int number = 0;
                const char* first = n.c_str() + 10;
                const char* last = n.c_str() + n.size();
                const auto [end, ec] = std::from_chars(first, last, number);
                // The digits must reach the end of the name, so GenericTag9x fails; a bare
                // GenericTag has no digits and fails in from_chars.
                bit = ec == std::errc() && end == last && number >= 9 && number <= 32 ? number - 1 : -1;
            }
            if (bit < 0)
            {
                Fail(Join(a_path, a_key), Str("unknown generic tag \"", n, "\""));
                return;
            }
            a_out = static_cast<Orvo::EGenericTags>(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(a_out) | (1u << bit)));
        }
    }
    const json* Array(const json& a_obj, const std::string& a_path, const char* a_key,
                      bool a_required = false)
    {
        // Null covers both an absent key and a value of the wrong type, so callers can skip the
        // section in either case. The elements are not checked here.
        const json* v = Get(a_obj, a_path, a_key, a_required);
        if (v != nullptr && !v->is_array())
        {
            Fail(Join(a_path, a_key), "expected an array");
            return nullptr;
        }
        return v;
    }

    static std::string Join(const std::string& a_path, const char* a_key)
    {
        // Top-level fields have an empty path and get no leading dot: "clips" stays "clips", while
        // "clips[0]" and "file" give "clips[0].file".
        return a_path.empty() ? std::string(a_key) : a_path + "." + a_key;
    }

private:
    std::string m_name;
    std::string& m_why;
    bool m_ok = true;
    std::set<const json*> m_seen;  // values read through Get
};

bool IsPlainFileName(const std::string& a_name)
{
    // The two dot names hold no separator and would pass the loop below, yet they name folders.
    if (a_name.empty() || a_name == "." || a_name == "..")
    {
        return false;
    }
    for (const char c : a_name)
    {
        // Both kinds of slash are refused on every platform, so a manifest is judged alike
        // everywhere. Without the cast, bytes above 0x7F would be negative where char is signed,
        // and names with non-ASCII letters would count as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
        {
            return false;
        }
    }
    return true;
}

// The largest distance of a joint, in the root frame, between a clip's first and last frames.
float EndsApart(const BakeClip& a_clip)
{
    // A single frame has no second end to compare, so there is no gap.
    if (a_clip.frameCount < 2)
    {
        return 0.0f;
    }
    // Each end is measured in its own root frame, so the distance a walk covers in one cycle does
    // not count as a gap; only the difference in pose does.
    const RootFrame first = a_clip.roots.front();
    const RootFrame last = a_clip.roots.back();
    const int n = a_clip.JointCount();
    float worst = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const engine::Vec3 a = BakeClip::ToLocal(first, a_clip.positions[static_cast<std::size_t>(j)]);
        // Positions lie frame after frame, n joints each. With 20 joints and 31 frames, joint 3 of
        // the last frame is at 30 * 20 + 3 = 603.
        const engine::Vec3 b = BakeClip::ToLocal(
            last, a_clip.positions[static_cast<std::size_t>((a_clip.frameCount - 1) * n + j)]);
        worst = std::max(worst, engine::Distance(a, b));
    }
    return worst;
}

// The height of the character in its first frame (highest joint above the lowest), metres.
float StandingHeight(const BakeClip& a_clip)
{
    // Zero means there is nothing to measure, and CheckClip then skips its size warning.
    if (a_clip.frameCount < 1 || a_clip.JointCount() == 0)
    {
        return 0.0f;
    }
    float low = std::numeric_limits<float>::max();
    // lowest() and not min(), which for float is the smallest positive normal number and would
    // hide heights below zero.
    float high = std::numeric_limits<float>::lowest();
    for (int j = 0; j < a_clip.JointCount(); ++j)
    {
        // The first JointCount() entries are the first frame.
        low = std::min(low, a_clip.positions[static_cast<std::size_t>(j)].y);
        high = std::max(high, a_clip.positions[static_cast<std::size_t>(j)].y);
    }
    return high - low;
}

int HumanBoneByName(const std::string& a_name)
{
    for (int i = 0; i < engine::k_humanBoneCount; ++i)
    {
        // The comparison is exact, including case. The result -1 is a valid outcome for a joint
        // that is no humanoid bone.
        if (engine::HumanBoneName(static_cast<engine::EHumanBone>(i)) == a_name)
        {
            return i;
        }
    }
    return -1;
}
// What a user gets wrong about one clip: a mirror the rig cannot take (an error: the result
// would not be the mirror image), and warnings for loop ends that do not meet, ranges past the
// clip's end and a character whose size suggests other units than the importer assumed.
void CheckClip(Reader& a_r, const std::string& a_path, const BakePlan& a_plan, const ClipPlan& a_clip)
{
    // Partners runs here only for its verdict; the list it fills is dropped. A clip that came
    // without an engine clip is not tested, nor is a plan without a skeleton.
    if (a_clip.mirror && a_clip.runtimeClip && a_plan.skeleton)
    {
        std::vector<int> partner;
        std::string why;
        if (!engine::ClipMirror::Partners(*a_plan.skeleton, partner, why))
        {
            a_r.Fail(a_path + ".mirror", Str("the rig cannot be mirrored: ", why));
            return;
        }
    }
    constexpr float k_loopGap = 0.05f;  // metres; a looping clip's ends should meet closer
    const float gap = EndsApart(a_clip.clip);
    if (a_clip.looping && gap > k_loopGap)
    {
        a_r.Warn(a_path + ".looping", Str("the clip's first and last frames are ", gap,
                                          " m apart (a joint, in the root frame): it jumps at every loop"));
    }
    const float length = a_clip.clip.Length();
    for (std::size_t k = 0; k < a_clip.ranges.size(); ++k)
    {
        const RangePlan& range = a_clip.ranges[k];
        for (const auto& [field, value] : {std::pair{"start", range.start}, std::pair{"end", range.end}})
        {
            // A millisecond of slack lets rounded times pass: 1.334 is accepted for a clip of
            // 1.3333 s. Negative values never trigger the warning.
            if (value > length + 1e-3f)
            {
                a_r.Warn(Str(a_path, ".ranges[", k, "].", field),
                         Str(value, " s is past the clip's end (", length, " s)"));
            }
        }
    }
    const float height = StandingHeight(a_clip.clip);
    // A character 1.8 m tall falls well inside these limits. Saved in metres in a BVH file it
    // would be read as 1.8 cm, below 0.3; saved in centimetres in a glTF file it would come out
    // 180 m tall, above 4.
    if (height > 0.0f && (height < 0.3f || height > 4.0f))
    {
        a_r.Warn(a_path + ".file", Str("the character is ", height, " m tall in its first frame: the file's units "
                                       "are not what the importer assumes (BVH centimetres, glTF metres)"));
    }
}

// Joints the manifest names: match bones must exist (an error), foot contacts should (a warning:
// no foot steps would be baked).
void CheckJoints(Reader& a_r, const json& a_doc, const BakePlan& a_plan)
{
    // After an error, a_doc may lack matchBones, which is indexed below without a test, so nothing
    // is checked then.
    if (!a_r.Ok() || a_plan.clips.empty())
    {
        return;
    }
    // Only the first clip is searched. Once an import has supplied a skeleton, it is handed to the
    // imports that follow as their own.
    const BakeClip& first = a_plan.clips.front().clip;
    for (std::size_t i = 0; i < a_plan.matchBones.size() && a_r.Ok(); ++i)
    {
        if (first.FindJoint(a_plan.matchBones[i]) < 0)
        {
            // A match bone can be a plain string or an object, and the error path follows the form
            // used. Index i fits both lists because Parse adds one entry to the plan per element
            // of the array.
            const bool named = a_doc["matchBones"][i].is_object();
            a_r.Fail(Str("matchBones[", i, "]", named ? ".joint" : ""),
                     Str("\"", a_plan.matchBones[i], "\" is not a joint of the clips"));
        }
    }
    if (!a_doc.contains("footContacts"))
    {
        a_r.Warn("footContacts", Str("not given: foot steps are looked for on \"", a_plan.footContacts.leftFoot,
                                     "\" and \"", a_plan.footContacts.rightFoot, "\""));
    }
    // Runs for default names too, so a rig with other foot names is reported even when the
    // manifest has no footContacts section.
    for (const auto& [field, joint] : {std::pair{"left", a_plan.footContacts.leftFoot},
                                       std::pair{"right", a_plan.footContacts.rightFoot}})
    {
        if (first.FindJoint(joint) < 0)
        {
            a_r.Warn(Str("footContacts.", field), Str("\"", joint, "\" is not a joint of the clips: no foot steps"));
        }
    }
    const std::string extension = std::filesystem::path(a_plan.startClip).extension().string();
    // Clip names default to the file stem, so a start clip given as walk.bvh has to be written as
    // walk. Only these three endings are tested; a name such as walk.v2 passes.
    if (extension == ".bvh" || extension == ".gltf" || extension == ".glb")
    {
        a_r.Fail("startClip", Str("\"", a_plan.startClip, "\": clips are named by their file stems (\"",
                                  std::filesystem::path(a_plan.startClip).stem().string(), "\")"));
    }
}
}  // namespace

std::optional<BakePlan> ManifestLoader::Load(const std::filesystem::path& a_manifest,
                                             const std::filesystem::path& a_root, std::string& a_why,
                                             const Importer& a_importer)
{
    std::string text;
    std::string error;
    if (!engine::ReadFileContents(a_manifest, text, error, engine::k_maxTextFileBytes))
    {
        a_why = Str(a_manifest.string(), ": cannot open the manifest (", error, ")");
        return std::nullopt;
    }
    // Without a root of their own, clip files are looked up beside the manifest, whatever the
    // working directory is.
    const std::filesystem::path root = a_root.empty() ? a_manifest.parent_path() : a_root;
    return Parse(text, a_manifest.string(), root, a_why, a_importer);
}

std::optional<BakePlan> ManifestLoader::Parse(const std::string& a_text, const std::string& a_name,
                                              const std::filesystem::path& a_root, std::string& a_why,
                                              const Importer& a_importer)
{
    json doc;
    std::string parseError;
    if (!engine::ParseJson(a_text, doc, parseError))
    {
        a_why = Str(a_name, ": ", parseError);
        return std::nullopt;
    }
    // From here on errors reach a_why through the Reader, prefixed with a_name, so the returns
    // below need not set it themselves.
    Reader r(a_name, a_why);
    BakePlan plan;
    if (!doc.is_object())
    {
        r.Fail("(top level)", "expected an object");
        return std::nullopt;
    }
    r.Number(doc, "", "poseInterval", plan.poseInterval);
    // The lower bound keeps the interval above zero; at 1/240 s one second of a clip already gives
    // 240 poses.
    r.Within("", "poseInterval", plan.poseInterval, 1.0 / 240.0, 10.0);
    r.Numbers(doc, "", "predictionTimes", plan.predictionTimes);
    // These lists must be read before any section that uses tags, because Tags looks names up in
    // them.
    r.Strings(doc, "", "tags", plan.tagNames);
    r.Strings(doc, "", "favourTags", plan.favourTagNames);
    r.Strings(doc, "", "userTags", plan.userTagNames);
    r.String(doc, "", "startClip", plan.startClip);
    // The limits keep each name's bit inside a 32-bit set. Fail does not leave the method, but the
    // loops below do nothing once Ok is false.
    if (plan.tagNames.size() > 30 || plan.favourTagNames.size() > 30 || plan.userTagNames.size() > 32)
    {
        r.Fail("tags", "at most 30 required and favour tags and 32 user tags");
    }
    if (const json* bones = r.Array(doc, "", "matchBones", true))
    {
        for (std::size_t i = 0; i < bones->size() && r.Ok(); ++i)
        {
            const json& b = (*bones)[i];
            const std::string path = Str("matchBones[", i, "]");
            std::string joint;
            std::string human;
            // A plain string is short for an object with only a joint. Any other type goes to
            // String, whose lookup reports that an object was expected.
            if (b.is_string())
            {
                joint = b.get<std::string>();
            }
            else
            {
                r.String(b, path, "joint", joint, true);
                r.String(b, path, "humanoid", human);
            }
            // Without a humanoid name the joint's own name is tried, and no match simply stores
            // -1. A humanoid name that was written out must exist.
            int id = HumanBoneByName(human.empty() ? joint : human);
            if (!human.empty() && id < 0)
            {
                r.Fail(path + ".humanoid", Str("unknown humanoid bone \"", human, "\""));
            }
            // The two lists grow together: entry i of both describes the same bone, and
            // calibration weights are limited by their length.
            plan.matchBones.push_back(joint);
            plan.matchBoneIds.push_back(id);
        }
    }
    if (const json* fc = r.Get(doc, "", "footContacts"))
    {
        r.String(*fc, "footContacts", "left", plan.footContacts.leftFoot);
        r.String(*fc, "footContacts", "right", plan.footContacts.rightFoot);
        r.Number(*fc, "footContacts", "heightAboveLowest", plan.footContacts.heightAboveLowest);
        r.Number(*fc, "footContacts", "maxSpeed", plan.footContacts.maxSpeed);
        r.Int(*fc, "footContacts", "minFrames", plan.footContacts.minFrames);
        // At least 1, so the contact filter has a real run length; 1 itself keeps contacts of a
        // single frame.
        r.Within("footContacts", "minFrames", plan.footContacts.minFrames, 1, 1000);
    }
    if (const json* sets = r.Array(doc, "", "calibration"))
    {
        for (std::size_t i = 0; i < sets->size() && r.Ok(); ++i)
        {
            const json& s = (*sets)[i];
            const std::string path = Str("calibration[", i, "]");
            Orvo::CalibrationData c;
            // Set before the read, so a set without a name is still called after its position,
            // such as "Calibration 0".
            c.CalibrationName = Str("Calibration ", i);
            r.String(s, path, "name", c.CalibrationName);
            r.Number(s, path, "poseTrajectoryRatio", c.PoseTrajectoryRatio);
            r.Number(s, path, "poseVelocityWeight", c.PoseVelocityWeight);
            r.Number(s, path, "poseAspectMultiplier", c.PoseAspectMultiplier);
            r.Number(s, path, "poseResultantVelocityMultiplier", c.PoseResultantVelocityMultiplier);
            r.Number(s, path, "trajPosMultiplier", c.TrajPosMultiplier);
            r.Number(s, path, "trajFAngleMultiplier", c.TrajFAngleMultiplier);
            r.Numbers(s, path, "jointPositionWeights", c.JointPositionWeights);
            r.Numbers(s, path, "jointVelocityWeights", c.JointVelocityWeights);
            // The limit is the number of match bones read above: with three of them, a fourth
            // weight is an error while two weights pass.
            for (const auto& [key, weights] : {std::pair{"jointPositionWeights", &c.JointPositionWeights},
                                              std::pair{"jointVelocityWeights", &c.JointVelocityWeights}})
            {
                // Missing weights take the defaults; extra ones would weigh joints that are not matched.
                if (r.Ok() && weights->size() > plan.matchBones.size())
                {
                    r.Fail(Str(path, ".", key), Str(weights->size(), " weights for ", plan.matchBones.size(), " match bones"));
                }
                for (const float w : *weights)
                {
                    r.Within(path, key, w, 0.0, 1e6);
                }
            }
            plan.calibration.push_back(std::move(c));
        }
    }

    // Fills one range; absent fields keep the defaults of the RangePlan passed in. Here a_r is
    // that plan, while r is the Reader captured from outside.
    auto range = [&](const json& a_obj, const std::string& a_path, RangePlan& a_r)
    {
        r.Number(a_obj, a_path, "start", a_r.start);
        r.Number(a_obj, a_path, "end", a_r.end);
        r.Tags(a_obj, a_path, "tags", plan.tagNames, a_r.tags);
        r.Tags(a_obj, a_path, "favourTags", plan.favourTagNames, a_r.favourTags);
        r.Tags(a_obj, a_path, "userTags", plan.userTagNames, a_r.userTags);
        r.GenericTags(a_obj, a_path, "genericTags", a_r.genericTags);
        r.Number(a_obj, a_path, "favour", a_r.favour);
        r.Bool(a_obj, a_path, "doNotUse", a_r.doNotUse);
    };

    if (const json* clips = r.Array(doc, "", "clips", true))
    {
        for (std::size_t i = 0; i < clips->size() && r.Ok(); ++i)
        {
            const json& c = (*clips)[i];
            const std::string path = Str("clips[", i, "]");
            ClipPlan cs;
            std::string file;
            r.String(c, path, "file", file, true);
            // Set before "name" is read, so it stays when that key is absent: walks/forward.bvh is
            // called forward.
            cs.name = std::filesystem::path(file).stem().string();
            r.String(c, path, "name", cs.name);
            // The name becomes the clip asset's file name: it must stay in the output folder.
            if (r.Ok() && !IsPlainFileName(cs.name))
            {
                r.Fail(path + ".name", Str("\"", cs.name, "\" is not a plain file name (no folders, not empty)"));
            }
            r.Bool(c, path, "looping", cs.looping);
            r.Bool(c, path, "mirror", cs.mirror);
            r.Tags(c, path, "tags", plan.tagNames, cs.tags);
            r.Tags(c, path, "favourTags", plan.favourTagNames, cs.favourTags);
            r.Tags(c, path, "userTags", plan.userTagNames, cs.userTags);
            r.GenericTags(c, path, "genericTags", cs.genericTags);
            r.Number(c, path, "favour", cs.favour);
            r.Bool(c, path, "footSteps", cs.footSteps);
            if (const json* ranges = r.Array(c, path, "ranges"))
            {
                for (std::size_t k = 0; k < ranges->size() && r.Ok(); ++k)
                {
                    RangePlan rs;
                    range((*ranges)[k], Str(path, ".ranges[", k, "]"), rs);
                    // A negative end is not compared with the start. An end of 0.5 with a start of
                    // 0.8 is refused, while equal times pass.
                    if (rs.end >= 0.0f && rs.end < rs.start)
                    {
                        r.Fail(Str(path, ".ranges[", k, "]"), "end before start");
                    }
                    cs.ranges.push_back(rs);
                }
            }
            // Nothing is imported for a clip whose fields are already in error, so the reported
            // problem is the manifest's own.
            if (!r.Ok())
            {
                break;
            }
            // The path operator lets an absolute file replace a_root; a relative one is appended
            // to it.
            const std::filesystem::path full = a_root / file;
            std::string why;
            ImportedClip imported;
            // Empty until an import has supplied a skeleton; from then on each later clip receives
            // the same one, which gives the plan a single skeleton.
            imported.skeleton = plan.skeleton;
            if (!a_importer(full, cs.looping, imported, why))
            {
                // Importers name the file themselves; say it once.
                r.Fail(path + ".file",
                       why.find(full.string()) != std::string::npos ? why : Str(full.string(), ": ", why));
                break;
            }
            cs.clip = std::move(imported.clip);
            // The clip's own name is replaced so that it agrees with the plan's, which may come
            // from the "name" key.
            cs.clip.name = cs.name;
            cs.runtimeClip = imported.runtime;
            // A clip with an engine clip is given an asset path built from its name, which is why
            // the name was checked above; otherwise the path from the manifest is kept.
            cs.assetPath = imported.runtime ? "clips/" + cs.name + ".orvoclip" : file;
            // Has to come before CheckClip, which tests mirroring against plan.skeleton: a
            // mirrored first clip would otherwise go untested.
            if (!plan.skeleton && imported.skeleton)
            {
                plan.skeleton = imported.skeleton;
                plan.skeletonPath = "clips/skeleton.orvoskel";
            }
            CheckClip(r, path, plan, cs);
            plan.clips.push_back(std::move(cs));
        }
    }
    // Placed after the clip loop because it needs an imported clip to search; it does nothing when
    // an error has already occurred.
    CheckJoints(r, doc, plan);
    // From here on sections refer to clips by name. The names are stored as text, and this method
    // does not look them up among the clips.
    if (const json* sets = r.Array(doc, "", "idleSets"))
    {
        for (std::size_t i = 0; i < sets->size() && r.Ok(); ++i)
        {
            const json& s = (*sets)[i];
            const std::string path = Str("idleSets[", i, "]");
            IdleSetPlan is;
            r.Tags(s, path, "tags", plan.tagNames, is.tags);
            r.String(s, path, "primary", is.primary, true);
            r.Strings(s, path, "transitions", is.transitions);
            r.Strings(s, path, "secondaries", is.secondaries);
            r.Int(s, path, "minLoops", is.minLoops);
            r.Int(s, path, "maxLoops", is.maxLoops);
            plan.idleSets.push_back(std::move(is));
        }
    }
    if (const json* list = r.Array(doc, "", "composites"))
    {
        for (std::size_t i = 0; i < list->size() && r.Ok(); ++i)
        {
            const json& s = (*list)[i];
            const std::string path = Str("composites[", i, "]");
            CompositePlan cs;
            // The composite's own name and both clip names must be given; tags and favour fall
            // back to their defaults.
            r.String(s, path, "name", cs.name, true);
            r.String(s, path, "clipA", cs.clipA, true);
            r.String(s, path, "clipB", cs.clipB, true);
            r.Tags(s, path, "tags", plan.tagNames, cs.tags);
            r.Tags(s, path, "favourTags", plan.favourTagNames, cs.favourTags);
            r.Number(s, path, "favour", cs.favour);
            plan.composites.push_back(std::move(cs));
        }
    }
    if (const json* list = r.Array(doc, "", "blendSpaces"))
    {
        for (std::size_t i = 0; i < list->size() && r.Ok(); ++i)
        {
            const json& s = (*list)[i];
            const std::string path = Str("blendSpaces[", i, "]");
            BlendSpacePlan bs;
            r.String(s, path, "name", bs.name, true);
            r.Strings(s, path, "clips", bs.clips);
            if (const json* positions = r.Array(s, path, "positions", true))
            {
                for (std::size_t k = 0; k < positions->size() && r.Ok(); ++k)
                {
                    // Zeroed because the pair is stored even when Vector fails partway; the plan
                    // is then dropped at the end.
                    float p[2] = {};
                    r.Vector((*positions)[k], Str(path, ".positions[", k, "]"), 2, p);
                    bs.positions.push_back({p[0], p[1]});
                }
            }
            // An absent or malformed pair leaves the default of the BlendSpacePlan in place.
            r.Vec2(s, path, "magnitude", bs.magnitude);
            r.Vec2(s, path, "smoothing", bs.smoothing);
            r.Bool(s, path, "normalizeTime", bs.normalizeTime);
            r.Tags(s, path, "tags", plan.tagNames, bs.tags);
            r.Tags(s, path, "favourTags", plan.favourTagNames, bs.favourTags);
            r.Number(s, path, "favour", bs.favour);
            plan.blendSpaces.push_back(std::move(bs));
        }
    }
    if (const json* list = r.Array(doc, "", "blendClips"))
    {
        for (std::size_t i = 0; i < list->size() && r.Ok(); ++i)
        {
            const json& s = (*list)[i];
            const std::string path = Str("blendClips[", i, "]");
            BlendClipPlan bs;
            r.String(s, path, "name", bs.name, true);
            r.Strings(s, path, "clips", bs.clips);
            r.Numbers(s, path, "weights", bs.weights);
            for (const float w : bs.weights)
            {
                // The weights share one path without an index, so the message shows the offending
                // value but not its position.
                r.Within(path, "weights", w, 0.0, 1e6);
            }
            r.Bool(s, path, "normalizeTime", bs.normalizeTime);
            r.Tags(s, path, "tags", plan.tagNames, bs.tags);
            r.Tags(s, path, "favourTags", plan.favourTagNames, bs.favourTags);
            r.Number(s, path, "favour", bs.favour);
            plan.blendClips.push_back(std::move(bs));
        }
    }
    if (const json* list = r.Array(doc, "", "events"))
    {
        for (std::size_t i = 0; i < list->size() && r.Ok(); ++i)
        {
            const json& s = (*list)[i];
            const std::string path = Str("events[", i, "]");
            EventPlan es;
            r.String(s, path, "name", es.name, true);
            r.String(s, path, "clip", es.clip, true);
            r.Number(s, path, "start", es.start);
            r.Number(s, path, "end", es.end);
            // The only time of the event itself that must be given; the other four keep their
            // defaults when absent.
            r.Number(s, path, "windupEnd", es.windupEnd, true);
            r.Number(s, path, "followThroughEnd", es.followThroughEnd);
            r.Number(s, path, "warpStart", es.warpStart);
            if (const json* contacts = r.Array(s, path, "contacts", true))
            {
                for (std::size_t k = 0; k < contacts->size() && r.Ok(); ++k)
                {
                    const json& c = (*contacts)[k];
                    const std::string cp = Str(path, ".contacts[", k, "]");
                    EventContactPlan cs;
                    r.Number(c, cp, "time", cs.time, true);
                    r.String(c, cp, "joint", cs.joint);
                    // Looked up directly to tell an absent position from a given one, as [0, 0, 0]
                    // is a valid position.
                    if (const json* p = r.Get(c, cp, "position"))
                    {
                        float v[3] = {};
                        // True only when all three numbers were read.
                        cs.hasPosition = r.Vector(*p, cp + ".position", 3, v);
                        cs.position = {v[0], v[1], v[2]};
                    }
                    // Presence is kept in a flag of its own, so that a yaw of 0 written in the
                    // manifest differs from no yaw at all. Number then looks the key up again to
                    // check its type.
                    if (r.Get(c, cp, "yaw") != nullptr)
                    {
                        cs.hasYaw = true;
                        r.Number(c, cp, "yaw", cs.yaw);
                    }
                    // A contact needs something to say where it is: a joint, a position or both.
                    if (cs.joint.empty() && !cs.hasPosition)
                    {
                        r.Fail(cp, "needs a joint or a position");
                    }
                    es.contacts.push_back(cs);
                }
                // An empty array satisfies the required key, so it needs a check of its own.
                if (r.Ok() && es.contacts.empty())
                {
                    r.Fail(path + ".contacts", "needs at least one contact");
                }
            }
            plan.events.push_back(std::move(es));
        }
    }
    // Catches errors from every section, including single fields read outside the loops, so a plan
    // is never returned with an error pending.
    if (!r.Ok())
    {
        return std::nullopt;
    }
    // Only sensible after a full pass: an error makes the loops skip elements, and their fields
    // would all be reported as unknown.
    r.WarnUnread(doc, "");
    return plan;
}

}  // namespace OrvoBake
