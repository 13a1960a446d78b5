// Feeds arbitrary text to the manifest reader and bakes what it accepts, with a stand-in importer
// that gives every named file the same small walking clip. A manifest is either rejected with a
// reason or baked into a database that the loader accepts; the baker never builds an invalid
// database, crashes or runs away.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "animation/records/DatabaseFile.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ManifestLoader.h"
#include "tools/baker/database/DatabaseWriter.h"

namespace
{
bool Import(const std::filesystem::path& a_file, bool a_looping,
            OrvoBake::ManifestLoader::ImportedClip& a_out, std::string& a_why)
{
    if (a_file.filename().string().find("missing") != std::string::npos)
    {
        a_why = "no such file";
        return false;
    }
    OrvoBake::BakeClip& c = a_out.clip;
    c.sampleRate = 30.0f;
    c.looping = a_looping;
    c.frameCount = 16;
    c.jointNames = {"Hips", "LeftFoot", "RightFoot"};
    for (int f = 0; f < c.frameCount; ++f)
    {
        const float z = 0.05f * static_cast<float>(f);
        c.roots.push_back({{0.0f, 0.0f, z}, 2.0f * static_cast<float>(f)});
        const float swing = 0.1f * static_cast<float>((f % 8) - 4);
        c.positions.push_back({0.0f, 0.95f, z});
        c.positions.push_back({-0.1f, 0.08f, z + swing});
        c.positions.push_back({0.1f, 0.08f, z - swing});
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const std::string text(reinterpret_cast<const char*>(a_data), a_size);
    std::string why;
    const auto plan = OrvoBake::ManifestLoader::Parse(text, "fuzz.json", "root", why, Import);
    if (!plan)
    {
        if (why.empty())
        {
            std::abort();  // a rejection always says why
        }
        return 0;
    }
    const auto db = OrvoBake::DatabaseBaker::Bake(*plan, why);
    if (!db)
    {
        if (why.empty() || why.rfind("the baked database is invalid", 0) == 0)
        {
            std::abort();  // the baker built something the loader would refuse
        }
        return 0;
    }
    std::string again;
    if (!Orvo::DatabaseFile::Parse(OrvoBake::DatabaseWriter::Serialize(*db), "fuzz", again,
                                       Orvo::DatabaseFile::TimedClip))
    {
        std::abort();
    }
    return 0;
}
