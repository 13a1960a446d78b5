/*
 * Times pose searches over one database and prints a result line per case. The crowd entry point
 * bakes a database, rebaking it when a pose count is asked for, and hands it to the general case.
 * That builds a native copy, a repeatable set of queries and the search bounds, then runs the
 * pruned path and the full scan on each query in turn. The same copy and queries then go to the
 * fused measurement, which compares groups of eight with single scans. Both measurements discard
 * the times of a first pass and count searches whose results disagree.
 */
#include "bench/search/PrunedCases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "animation/records/OrvoAnimData.h"
#include "animation/search/OrvoNativeAnimData.h"
#include "animation/search/PoseSearch.h"
#include "animation/search/PoseSearchBounds.h"
#include "scenarios/databases/CrowdDatabase.h"

namespace orvobench
{
namespace
{

using Clock = std::chrono::steady_clock;

// Nearest-rank percentile: the result is a measured value, not an interpolation. With 256 values,
// 0.5 gives rank 128 and so index 127, while 0.99 gives ceil(253.44) = 254 and index 253. Expects
// at least one value.
double Percentile(std::vector<double> a_values, double a_p)
{
    // The list was passed by value, so sorting leaves the caller's samples in the order they were
    // measured.
    std::sort(a_values.begin(), a_values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(a_p * static_cast<double>(a_values.size())));
    return a_values[std::min(a_values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// A query as an animator playing pose a_pose would make it: its current pose is that pose with
// the joints a little off, its desired trajectory that of a pose a few frames on, a little off
// too; the pose is favoured as the animator's current pose is.
Orvo::PoseSearchQuery QueryNear(const Orvo::OrvoNativeAnimData& a_copy, const Orvo::OrvoAnimData& a_data,
                                int a_pose, std::mt19937& a_random)
{
    std::uniform_real_distribution<float> nudge(-1.0f, 1.0f);
    Orvo::PoseData current = a_data.Poses[static_cast<std::size_t>(a_pose)];
    for (Orvo::JointData& joint : current.JointsData)
    {
        // Braced initializers evaluate from left to right, so the random draws are taken in a
        // fixed order.
        joint.Position = joint.Position + engine::Vec3{0.02f * nudge(a_random), 0.01f * nudge(a_random), 0.02f * nudge(a_random)};
        joint.Velocity = joint.Velocity + engine::Vec3{0.1f * nudge(a_random), 0.0f, 0.1f * nudge(a_random)};
    }
    int ahead = a_pose;
    // Follows the NextPoseId links up to three poses on. At a link outside the pose list the
    // position stays put, so a pose near the end of a chain uses the last one reached, possibly
    // itself.
    for (int step = 0; step < 3; ++step)
    {
        const int next = a_data.Poses[static_cast<std::size_t>(ahead)].NextPoseId;
        if (next >= 0 && next < static_cast<int>(a_data.Poses.size()))
        {
            ahead = next;
        }
    }
    // A copy, as the nudges below must not reach the database.
    std::vector<Orvo::TrajectoryPoint> goal = a_data.Poses[static_cast<std::size_t>(ahead)].Trajectory;
    for (Orvo::TrajectoryPoint& point : goal)
    {
        point.Position = point.Position + engine::Vec3{0.05f * nudge(a_random), 0.0f, 0.05f * nudge(a_random)};
        point.FacingAngle += 5.0f * nudge(a_random);
    }
    return Orvo::MakePoseSearchQuery(a_copy, Orvo::EPoseMatchMethod::VelocityCosting, current,
                                     a_data.CalibrationSets.front(), a_data.PoseInterval, goal, Orvo::MinimaSettings{},
                                     current.PoseId, false, 0.95f);
}

// The full scan of the same queries, eight at a time in one pass (each with buffers of its own,
// as the animators have), against the same eight one after another.
void RunFusedCase(const std::string& a_prunedName, const Orvo::OrvoNativeAnimData& a_copy,
                  const std::vector<Orvo::PoseSearchQuery>& a_queries, const CaseOptions& a_options)
{
    // Only whole groups are run: 256 queries make 32 groups, and a remainder smaller than eight
    // would be left out.
    constexpr std::size_t k_group = 8;
    const int n = static_cast<int>(a_copy.UsedPoseIds.size());
    const auto batches = static_cast<std::size_t>(a_copy.MinimaBatchCount());
    struct Own
    {
        std::vector<float> pose, trajectory, chosenCosts;
        std::vector<std::int32_t> chosenIds;
    };
    // Sized once and never grown afterwards, because the group entries keep pointers into the
    // results.
    std::vector<Own> own(k_group);
    std::vector<Orvo::PoseSearchResult> results(k_group);
    std::vector<Orvo::CrowdSearchQuery> group(k_group);
    for (std::size_t q = 0; q < k_group; ++q)
    {
        // The pose and trajectory buffers have one element per used pose, the chosen ones one per
        // minima batch.
        own[q].pose.resize(static_cast<std::size_t>(n));
        own[q].trajectory.resize(static_cast<std::size_t>(n));
        own[q].chosenCosts.resize(batches);
        own[q].chosenIds.resize(batches);
        group[q].m_buffers = {own[q].pose, own[q].trajectory, own[q].chosenIds, own[q].chosenCosts};
        group[q].m_result = &results[q];
    }
    std::vector<double> fused;
    std::vector<double> full;
    int differ = 0;
    for (int pass = 0; pass < 1 + a_options.m_repeat; ++pass)
    {
        for (std::size_t first = 0; first + k_group <= a_queries.size(); first += k_group)
        {
            for (std::size_t q = 0; q < k_group; ++q)
            {
                // Only the query changes from group to group; buffers and result slots are set up
                // once and reused.
                group[q].m_query = &a_queries[first + q];
            }
            const Clock::time_point t0 = Clock::now();
            Orvo::RunCrowdSearch(Orvo::EPoseSearchPath::Fused, a_copy, nullptr, group, n);
            const Clock::time_point t1 = Clock::now();
            for (std::size_t q = 0; q < k_group; ++q)
            {
                // The single scan writes into the same buffers the fused pass has just used. The
                // fused outcome is already in its result slot, so the comparison below still
                // holds.
                const Orvo::PoseSearchResult f = Orvo::RunPoseSearch(Orvo::EPoseSearchPath::OneJob, a_copy, nullptr,
                                                                     *group[q].m_query, group[q].m_buffers, n);
                // Costs are compared exactly, so even a last-bit difference counts. The
                // conditional applies to the whole "or", adding at most one per query. The warm-up
                // pass is counted here too.
                differ += f.m_usedIndex != results[q].m_usedIndex || f.m_cost != results[q].m_cost ? 1 : 0;
            }
            const Clock::time_point t2 = Clock::now();
            if (pass > 0)
            {
                // Each sample is the group's time divided by eight, an average per query, so the
                // median is taken over groups rather than single queries.
                fused.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / k_group);
                full.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / k_group);
            }
        }
    }
    if (differ > 0)
    {
        std::printf("warning: fused: %d searches chose another pose than the full scan\n", differ);
    }
    // Keeps everything from the first dash on: "pruned-crowd-..." becomes "fused-crowd-...". The
    // name passed in must contain a dash.
    const std::string name = "fused" + a_prunedName.substr(a_prunedName.find('-'));
    const double fusedMedian = Percentile(fused, 0.5);
    const double fullMedian = Percentile(full, 0.5);
    std::printf("search case=%s poses=%d queries=%zu per_pass=%zu us_median=%.1f full_us_median=%.1f ratio_median=%.3f\n",
                name.c_str(), n, fused.size() * k_group, k_group, fusedMedian, fullMedian, fusedMedian / fullMedian);
    std::fflush(stdout);
}

}  // namespace

void RunPrunedCase(const std::string& a_prefix, const Orvo::OrvoAnimData& a_data, const CaseOptions& a_options)
{
    Orvo::OrvoNativeAnimData copy(Orvo::ETags::None);
    copy.Initialize(a_data);
    const int n = static_cast<int>(copy.UsedPoseIds.size());
    // The name carries the used pose, joint and trajectory point counts, so the copy has to be
    // initialized before the filter can be tested.
    const std::string name = "pruned-" + a_prefix + "-" + std::to_string(n) + "-j" + std::to_string(copy.JointCount()) +
                             "-t" + std::to_string(copy.TrajectoryLength());
    if (name.find(a_options.m_filter) == std::string::npos)
    {
        return;
    }
    // Building a query reads the first calibration set, so there must be one.
    if (!copy.IsSearchable() || a_data.CalibrationSets.empty())
    {
        std::printf("# %s skipped: the untagged copy cannot be searched\n", name.c_str());
        return;
    }
    constexpr int k_queries = 256;
    // The fixed seed makes every run draw the same sequence, which keeps runs on the same database
    // comparable.
    std::mt19937 random(2024u);
    std::vector<Orvo::PoseSearchQuery> queries;
    for (int q = 0; q < k_queries; ++q)
    {
        const int used = static_cast<int>(random() % static_cast<unsigned>(n));
        // The draw is a position among the used poses; UsedPoseIds turns it into the index that
        // the source data is addressed by.
        queries.push_back(QueryNear(copy, a_data, copy.UsedPoseIds[static_cast<std::size_t>(used)], random));
    }
    // As in the animator: the bounds are ordered by the weights of the first search.
    const Orvo::BoundWeighting weighting = Orvo::BoundWeightingOf(queries.front());
    // Timed apart from the searches, so this cost shows up as bounds_build_ms and not in the
    // per-query times.
    const Clock::time_point buildStart = Clock::now();
    const Orvo::PoseSearchBounds* bounds = copy.SearchBounds(a_data.PoseInterval, &weighting);
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count();

    std::vector<float> poseCosts(static_cast<std::size_t>(n));
    std::vector<float> trajCosts(static_cast<std::size_t>(n));
    std::vector<std::int32_t> chosenIds(static_cast<std::size_t>(copy.MinimaBatchCount()));
    std::vector<float> chosenCosts(static_cast<std::size_t>(copy.MinimaBatchCount()));
    // Both paths share these buffers; their results are held in separate objects, so the second
    // search does not disturb the first one's.
    const Orvo::PoseSearchBuffers buffers{poseCosts, trajCosts, chosenIds, chosenCosts};

    std::vector<double> pruned;
    std::vector<double> full;
    long long evaluated = 0;
    int differ = 0;
    for (int pass = 0; pass < 1 + a_options.m_repeat; ++pass)
    {
        for (const Orvo::PoseSearchQuery& query : queries)
        {
            const Clock::time_point t0 = Clock::now();
            const Orvo::PoseSearchResult p = Orvo::RunPoseSearch(Orvo::EPoseSearchPath::Pruned, copy, bounds, query, buffers, n);
            const Clock::time_point t1 = Clock::now();
            const Orvo::PoseSearchResult f = Orvo::RunPoseSearch(Orvo::EPoseSearchPath::OneJob, copy, nullptr, query, buffers, n);
            const Clock::time_point t2 = Clock::now();
            // Unlike in the fused measurement, disagreements in the warm-up pass are not counted
            // either.
            if (pass == 0)
            {
                continue;  // warms caches and pages
            }
            pruned.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            full.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            evaluated += p.m_posesEvaluated;
            differ += p.m_usedIndex != f.m_usedIndex || p.m_cost != f.m_cost ? 1 : 0;
        }
    }
    if (differ > 0)
    {
        std::printf("warning: %s: %d searches chose another pose than the full scan\n", name.c_str(), differ);
    }
    const double prunedMedian = Percentile(pruned, 0.5);
    const double prunedP99 = Percentile(pruned, 0.99);
    const double fullMedian = Percentile(full, 0.5);
    const double fullP99 = Percentile(full, 0.99);
    // "evaluated" is the mean share of poses evaluated per query: 256 samples over 1,000 poses
    // with 12,800 evaluations give 0.05. A ratio below 1 means the pruned path was faster;
    // ratio_p99 divides the two percentiles and is not a percentile of per-query ratios.
    std::printf(
        "search case=%s poses=%d queries=%zu us_median=%.1f us_p99=%.1f evaluated=%.4f full_us_median=%.1f "
        "full_us_p99=%.1f ratio_median=%.3f ratio_p99=%.3f bounds_kb=%.0f bounds_build_ms=%.1f\n",
        name.c_str(), n, pruned.size(), prunedMedian, prunedP99,
        static_cast<double>(evaluated) / (static_cast<double>(pruned.size()) * n), fullMedian, fullP99,
        prunedMedian / fullMedian, prunedP99 / fullP99, static_cast<double>(bounds->ByteSize()) / 1024.0, buildMs);
    std::fflush(stdout);
    RunFusedCase(name, copy, queries, a_options);
}

void RunPrunedCrowdCase(const CaseOptions& a_options)
{
    // Tested before the costly bake, when only the start of the name is known. A filter passes if
    // it lies within that start, like "crowd", or continues it, like "pruned-crowd-5000". The full
    // name is tested again later.
    if (std::string("pruned-crowd-").find(a_options.m_filter) == std::string::npos &&
        a_options.m_filter.rfind("pruned-crowd-", 0) != 0)
    {
        return;
    }
    // The pose count follows the sampling interval: baked once at the default one, and again at
    // the interval that scales it to the asked count.
    std::string why;
    std::optional<scenarios::CrowdDatabase> baked = scenarios::BakeCrowdDatabase(scenarios::k_crowdPoseInterval, why);
    if (baked && a_options.m_poses > 0)
    {
        // Counts used poses the same way the case itself does.
        Orvo::OrvoNativeAnimData probe(Orvo::ETags::None);
        probe.Initialize(*baked->data);
        // A longer interval gives fewer poses: 20,000 at the default with 5,000 asked gives a
        // scale of 4, so four times the interval. The case name reports the count actually
        // reached.
        const float scale = static_cast<float>(probe.UsedPoseIds.size()) / static_cast<float>(a_options.m_poses);
        baked = scenarios::BakeCrowdDatabase(scenarios::k_crowdPoseInterval * scale, why);
    }
    // Covers both bakes, since a failed second one replaces the first result with an empty one.
    if (!baked)
    {
        std::printf("# pruned crowd case skipped: bake failed: %s\n", why.c_str());
        return;
    }
    RunPrunedCase("crowd", *baked->data, a_options);
}

}  // namespace orvobench
