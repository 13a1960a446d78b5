#pragma once
// Helpers shared by the traffic tests: a world with the crossing scene loaded, and readers of
// the lamp state.

#include <gtest/gtest.h>

#include <string>

#include "scenarios/crossing/CrossingScene.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "traffic/TrafficTypes.h"
#include "traffic/ViewCarSemaphore.h"
#include "traffic/ViewPeopleSemaphore.h"

namespace traffictest
{

inline bool Lit(const std::shared_ptr<engine::Material>& a_lens)
{
    return a_lens && a_lens->IsKeywordEnabled("_EMISSION");
}

// "RYGA" with '-' for dark lamps.
inline std::string CarLamps(const ViewCarSemaphore& a_view)
{
    std::string s = "----";
    s[0] = Lit(a_view.redMat) ? 'R' : '-';
    s[1] = Lit(a_view.yellowMat) ? 'Y' : '-';
    s[2] = Lit(a_view.greenMat) ? 'G' : '-';
    s[3] = Lit(a_view.arrowMat) ? 'A' : '-';
    return s;
}

inline std::string PeopleLamps(const ViewPeopleSemaphore& a_view)
{
    std::string s = "--";
    s[0] = Lit(a_view.redMat) ? 'R' : '-';
    s[1] = Lit(a_view.greenMat) ? 'G' : '-';
    return s;
}

template <class T>
T* Find(engine::World& a_world, const std::string& a_path)
{
    engine::Node* node = a_world.FindByPath(a_path);
    return node != nullptr ? node->GetComponent<T>() : nullptr;
}

// Loads the scene the options describe; fails the test when it does not load.
inline bool LoadCrossing(engine::World& a_world, const crossing::CrossingOptions& a_options)
{
    RegisterTrafficTypes();
    return a_world.LoadSceneFromText(crossing::BuildCrossingScene(a_options), "crossing-test");
}

}  // namespace traffictest
