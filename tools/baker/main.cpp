// orvo-bake: turns clips and a manifest into an animation database, bakes the built-in default
// database, and dumps databases as JSON.
//
//   orvo-bake procedural -o FILE [--only CLIP,...]   the built-in character's database
//   orvo-bake bake MANIFEST -o FILE [--root DIR]
//   orvo-bake dump FILE
//   orvo-bake stealth -o DIR                         the stealth characters' clips
//
// Exit codes: 0 done, 2 bad command line, 3 bad manifest or clip, 4 bake failed, 5 write failed,
// 6 the file is not a valid database.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "animation/records/DatabaseFile.h"
#include "engine/core/Log.h"
#include "tools/baker/bake/BakeOutput.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ManifestLoader.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/database/DatabaseDump.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/StealthCharacter.h"

namespace
{
// The footer text in main repeats these values, so both have to change together.
constexpr int k_exitUsage = 2;
constexpr int k_exitInput = 3;
constexpr int k_exitBake = 4;
constexpr int k_exitWrite = 5;
constexpr int k_exitInvalid = 6;

using Clock = std::chrono::steady_clock;

// The steady clock never jumps when the system time is set, so the difference cannot be negative.
double Seconds(Clock::time_point a_since)
{
    return std::chrono::duration<double>(Clock::now() - a_since).count();
}

// Progress on one terminal line, redrawn in place; only when stderr is a terminal. A total of 0
// counts without a total; (0, 0) ends the line.
void Progress(std::size_t a_done, std::size_t a_total, const std::string& a_name)
{
    // Tested once, on the first call, and kept for the rest of the run.
    static const bool s_tty = isatty(fileno(stderr)) != 0;
    if (!s_tty)
    {
        return;
    }
    if (a_done == 0 && a_total == 0)
    {
        std::fprintf(stderr, "\n");
    }
    else if (a_total == 0)
    {
        // The format pads or cuts the name to 50 characters, so a short name fully covers a longer
        // one drawn before it.
        std::fprintf(stderr, "\r  [%zu] %-50.50s", a_done, a_name.c_str());
    }
    else
    {
        std::fprintf(stderr, "\r  [%zu/%zu] %-50.50s", a_done, a_total, a_name.c_str());
        // A run with a known total ends its own line at, say, 12/12, so it needs no closing (0, 0)
        // call.
        if (a_done == a_total)
        {
            std::fprintf(stderr, "\n");
        }
    }
    std::fflush(stderr);
}

// The BakePlan cut down to some clips, dropping every record that refers to another clip.
OrvoBake::BakePlan Restricted(OrvoBake::BakePlan a_plan, const std::vector<std::string>& a_keep)
{
    // Names are compared exactly. An entry of a_keep that matches no clip has no effect and is not
    // reported.
    auto kept = [&](const std::string& a_name)
    { return std::find(a_keep.begin(), a_keep.end(), a_name) != a_keep.end(); };
    // True for an empty list, so an idle set without secondaries or transitions depends on its
    // primary clip alone.
    auto allKept = [&](const std::vector<std::string>& a_names)
    { return std::all_of(a_names.begin(), a_names.end(), kept); };
    std::erase_if(a_plan.clips, [&](const OrvoBake::ClipPlan& a_c) { return !kept(a_c.name); });
    // One lost clip drops the whole set: keeping only the primary of a set that also has a
    // secondary removes that set, rather than leaving it without the secondary.
    std::erase_if(a_plan.idleSets, [&](const OrvoBake::IdleSetPlan& a_s)
                  { return !kept(a_s.primary) || !allKept(a_s.secondaries) || !allKept(a_s.transitions); });
    std::erase_if(a_plan.composites,
                  [&](const OrvoBake::CompositePlan& a_s) { return !kept(a_s.clipA) || !kept(a_s.clipB); });
    // A blend space is not shrunk to the clips that remain; it stays complete or goes.
    std::erase_if(a_plan.blendSpaces,
                  [&](const OrvoBake::BlendSpacePlan& a_s) { return !allKept(a_s.clips); });
    std::erase_if(a_plan.blendClips, [&](const OrvoBake::BlendClipPlan& a_s) { return !allKept(a_s.clips); });
    std::erase_if(a_plan.events, [&](const OrvoBake::EventPlan& a_s) { return !kept(a_s.clip); });
    // Otherwise the plan would still name a start clip that it no longer contains.
    if (!kept(a_plan.startClip))
    {
        a_plan.startClip.clear();
    }
    return a_plan;
}

// The shared end of the procedural and bake commands; the result is the process exit code. a_start
// is taken before the clips are built or imported, so the reported time covers that work too.
int BakeAndWrite(const OrvoBake::BakePlan& a_plan, const std::filesystem::path& a_out,
                 Clock::time_point a_start)
{
    std::string why;
    OrvoBake::BakeStats stats;
    // On failure the result is empty and why holds the reason printed below. Progress is handed
    // over as the callback that draws the counter.
    auto db = OrvoBake::DatabaseBaker::Bake(a_plan, why, &stats, Progress);
    if (!db)
    {
        std::cerr << "orvo-bake: " << why << "\n";
        return k_exitBake;
    }
    // Read before writing, so the time on disk is not part of the figure.
    const double bakeSeconds = Seconds(a_start);
    if (!OrvoBake::BakeOutput::Write(a_plan, *db, a_out))
    {
        return k_exitWrite;
    }
    // The error_code overload keeps a failed size query from throwing once the database has
    // already been written.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(a_out, ec);
    // The mirror total is the sum of both kinds: 4 mirror clips and 3 mirror references print as 7
    // mirror images, 3 of them references.
    std::printf("%s: %zu poses, %zu tag sets, %zu animations, %zu clips (%zu mirror images, %zu of them mirror "
                "references), clip assets in %s/, %.2f MB, baked in %.2f s\n",
                a_out.string().c_str(), stats.poses, stats.tagSets, stats.animations, db->clips.size(),
                stats.mirrorClips + stats.mirrorReferences, stats.mirrorReferences,
                OrvoBake::BakeOutput::ClipFolder(a_out).c_str(), static_cast<double>(bytes) / (1024.0 * 1024.0),
                bakeSeconds);
    return 0;
}
}  // namespace

// Declares the four subcommands, parses the command line into the locals bound to their options,
// then runs the one that was given. Each branch returns its exit code, so at most one command runs
// per call.
int main(int a_argc, char** a_argv)
{
    CLI::App app{"orvo-bake: builds motion-matching animation databases"};
    // Exactly one subcommand is required. The code after parsing relies on this, because dump is
    // handled as whatever remains.
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 done, 2 bad command line, 3 bad manifest or clip, 4 bake failed, 5 write failed, "
        "6 not a valid database.\nPrediction times default to -0.3, -0.15, 0.15, 0.3, 0.6 and 1.0 s; "
        "one-shot "
        "clips extrapolate their root past either end with the velocity and yaw rate of their first or last "
        "0.1 s.");

    std::string out;
    std::vector<std::string> only;
    auto* procedural = app.add_subcommand("procedural", "bake the built-in character's default database");
    procedural->add_option("-o,--output", out, "database file to write")->required();
    // With the comma as delimiter, "--only A,B" arrives as two entries.
    procedural->add_option("--only", only, "bake only these clips (and the records that use only them)")
        ->delimiter(',');

    std::string manifest;
    std::string root;
    auto* bake = app.add_subcommand("bake", "bake the clips a manifest names");
    bake->add_option("manifest", manifest, "manifest (JSON)")->required();
    bake->add_option("-o,--output", out, "database file to write")->required();
    bake->add_option("--root", root,
                     "folder that clip paths are relative to (default: the manifest's folder)");

    std::string dumpFile;
    auto* dump = app.add_subcommand("dump", "print a JSON summary of a database");
    dump->add_option("file", dumpFile, "database file")->required();

    std::string stealthDir;
    auto* stealth = app.add_subcommand("stealth", "write the stealth characters' clips and skeleton");
    stealth->add_option("-o,--output", stealthDir, "folder to write them into")->required();

    try
    {
        app.parse(a_argc, a_argv);
    }
    catch (const CLI::ParseError& e)
    {
        // CLI11 also reports a request for help as a ParseError. exit prints the help or the error
        // message and returns 0 for help; its various error codes are all folded into 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : k_exitUsage;
    }

    const auto start = Clock::now();
    if (procedural->parsed())
    {
        const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
        OrvoBake::BakePlan plan = OrvoBake::ProceduralDatabase::Plan(set);
        // Without --only the list is empty and the full plan is baked; passing that empty list to
        // Restricted would remove every clip.
        if (!only.empty())
        {
            plan = Restricted(std::move(plan), only);
        }
        return BakeAndWrite(plan, out, start);
    }
    if (bake->parsed())
    {
        std::string why;
        std::size_t imported = 0;
        // Wraps the normal importer to show progress. The count goes up before the import, so the
        // line on screen names the file being worked on, even if that one then fails. The total is
        // passed as 0 because the number of files is not known here.
        auto importer = [&imported](const std::filesystem::path& a_file, bool a_looping,
                                    OrvoBake::ManifestLoader::ImportedClip& a_clip, std::string& a_why)
        {
            Progress(++imported, 0, "importing " + a_file.filename().string());
            return OrvoBake::ManifestLoader::ImportClip(a_file, a_looping, a_clip, a_why);
        };
        auto plan = OrvoBake::ManifestLoader::Load(manifest, root, why, importer);
        // Ends the progress line before an error message or the bake's own counter is printed. If
        // no import was attempted, no line was drawn and there is nothing to end.
        if (imported > 0)
        {
            Progress(0, 0, "");
        }
        if (!plan)
        {
            std::cerr << "orvo-bake: " << why << "\n";
            return k_exitInput;
        }
        return BakeAndWrite(*plan, out, start);
    }
    if (stealth->parsed())
    {
        // Only the success of the write decides the exit code, 0 or 5.
        return OrvoBake::StealthCharacter::Write(OrvoBake::StealthCharacter::Build(), stealthDir) ? 0 : k_exitWrite;
    }
    // Reached only for dump, since the other three subcommands have returned by now.
    auto db = Orvo::DatabaseFile::Load(dumpFile);
    if (!db)
    {
        return k_exitInvalid;
    }
    // The JSON goes to standard output, so it can be piped or redirected to a file.
    std::cout << OrvoBake::DatabaseDump::ToJson(*db) << "\n";
    return 0;
}
