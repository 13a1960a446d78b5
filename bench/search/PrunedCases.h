#pragma once
// The pruned-search cases of orvo-bench-search: real, coherent databases (the crowd database and
// the shared motion capture), many queries made from their own poses, the exact pruned search and
// the full scan of the same copy timed side by side on one thread, search by search.

#include <string>

namespace Orvo
{
class OrvoAnimData;
}

namespace orvobench
{

struct CaseOptions
{
    std::string m_filter;  // run the cases whose name contains this (empty: every case)
    int m_poses = 0;       // > 0: the pose count to aim at instead of the default sizes
    int m_repeat = 1;      // passes over the queries (or, for the synthetic cases, rounds budget)
};

// One line per case:
//   search case=pruned-<prefix>-<n>-j<joints>-t<times> poses=<n> queries=<q> us_median=... us_p99=...
//          evaluated=<share of poses> full_us_median=... full_us_p99=... ratio_median=... ratio_p99=...
// and a warning line should a query's winner differ between the two.
void RunPrunedCase(const std::string& a_prefix, const Orvo::OrvoAnimData& a_data, const CaseOptions& a_options);

// Bakes the crowd database (sized for about a_options.m_poses untagged poses when set) and runs
// its case.
void RunPrunedCrowdCase(const CaseOptions& a_options);

}  // namespace orvobench
