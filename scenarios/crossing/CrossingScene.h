#pragma once
// Builds the scene files of the small test crossings: a junction of one road (one-way
// controller) or two roads (standard and together-arrow controllers), its signal heads with
// lamp renderers, and optionally the traffic: junction and crossing-side volumes, lanes with
// cars, and pedestrian loops around the junction.
//
// Layout (metres, y up): road 1 runs along z, road 2 along x, both 8 m wide, crossing at the
// origin. Cars keep right: road 1 southbound at x = -2, northbound at x = +2; road 2 westbound at
// z = +2, eastbound at z = -2. Each arm has a crosswalk 3 m wide just outside the junction
// (4.5 .. 7.5 m from the centre) with its crossing side; cars stop with their front at 8 m.
// Pedestrians walk a square loop of side 12 m around the junction (clockwise and
// counter-clockwise) and wait at the curbs, 4.5 m from the centre line of the road they cross.
//
// The generator is plain data building: the same options give the same text.

#include <string>

namespace engine
{
class PhysicsWorld;
}

namespace crossing
{

// Layers of the crossing scenes.
inline constexpr int k_volumeLayer = 2;  // trigger volumes ("IgnoreRaycast")
inline constexpr int k_groundLayer = 8;
inline constexpr int k_ragdollLayer = 14;
inline constexpr int k_vehicleLayer = 15;
inline constexpr int k_pedestrianLayer = 16;

// Switches off the layer pairs whose overlaps mean nothing at a crossing (a pedestrian's
// trigger and its own ragdoll parts, pedestrians among themselves, volumes and the ground), so
// that the trigger pass only tests pairs that matter.
void ConfigureCrossingPhysics(engine::PhysicsWorld& a_physics);

enum class ECrossingKind
{
    OneWay,
    Standard,
    TogetherArrow,
};

struct CrossingTimings
{
    float greenTime = 6.0f;
    float yellowTime = 1.0f;
    float redTime = 2.0f;
    float peopleTime = 5.0f;
    float arrowTime = 3.0f;
    float flickRate = 0.25f;
    int maxFlickCount = 3;
};

struct CrossingOptions
{
    ECrossingKind kind = ECrossingKind::Standard;
    CrossingTimings timings;
    // true: the signal heads come before the controller in the file (and are created first).
    bool viewsFirst = true;
    bool blockFirstWay = true;
    // Junction and side volumes, lanes, cars and pedestrians.
    bool traffic = false;
    int cars = 20;
    int pedestrians = 30;
    // Seed of the pedestrians' crowd controllers.
    unsigned seed = 1;
};

// The scene file text (JSON).
std::string BuildCrossingScene(const CrossingOptions& a_options);
// "crossing-oneway", "crossing-standard", "crossing-arrow".
std::string SceneBaseName(ECrossingKind a_kind);

// Node ids of the signal heads, in the order the controller lists them.
//   one-way: first way "carN", "carS"; pedestrians "pplN", "pplS".
//   two roads: first way "carN", "carS"; second way "carE", "carW";
//              pedestrians "pplN", "pplS", "pplE", "pplW".

}  // namespace crossing
