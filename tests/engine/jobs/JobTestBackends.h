/*
 * Lets value-parameterised GoogleTest suites repeat one test body per backend: a BackendCase from
 * k_backendCases is the test parameter, MakeSystem builds a fresh JobSystem from it, and the
 * case's name labels the results.
 */
#pragma once
// The backends every job test runs on: inline, and oneTBB with 1, 2 and all workers.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/jobs/JobSystem.h"

namespace jobtest
{

struct BackendCase
{
    engine::JobBackend backend;
    int workers;
    const char* name;
};

inline const BackendCase k_backendCases[] = {
    {engine::JobBackend::Inline, 0, "Inline"},
    {engine::JobBackend::Tbb, 1, "Tbb1"},
    {engine::JobBackend::Tbb, 2, "Tbb2"},
    {engine::JobBackend::Tbb, engine::JobSystem::k_allWorkers, "TbbAll"},
};

inline std::string BackendName(const testing::TestParamInfo<BackendCase>& a_info)
{
    // GoogleTest appends this to the test name, so each case's name must be unique and hold no
    // spaces or punctuation.
    return a_info.param.name;
}

inline std::unique_ptr<engine::JobSystem> MakeSystem(const BackendCase& a_case)
{
    return std::make_unique<engine::JobSystem>(a_case.backend, a_case.workers);
}

inline std::ostream& operator<<(std::ostream& a_stream, const BackendCase& a_case)
{
    return a_stream << a_case.name;
}

}  // namespace jobtest
