/*
 * Assembles a traffic-light crossing as a tree of JSON nodes and returns it as text.
 * BuildCrossingScene makes the signal heads and their controller and, if traffic is asked for,
 * appends what TrafficNodes builds: ground, crosswalk sides, lanes, cars, walkways and people.
 * Nodes refer to one another by id strings, so an id put together in one function has to match the
 * one spelled in another. The layout is measured from the junction's centre at the origin, and the
 * ordered JSON type keeps keys in the order written. ConfigureCrossingPhysics sets the layer pairs
 * that the traffic nodes rely on.
 */
#include "scenarios/crossing/CrossingScene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>
#include <vector>
#include "engine/physics/PhysicsWorld.h"

namespace crossing
{
namespace
{
using Json = nlohmann::ordered_json;

// Volumes float a little above the ground so that it never overlaps them.
constexpr float k_volumeBase = 0.1f;
constexpr float k_junctionHalf = 4.0f;
// The crosswalk volumes are 3 m deep, so this centre puts them from 4.5 m to 7.5 m: clear of the
// junction volume, which ends at 4 m, and short of the stop line at 8 m.
constexpr float k_crosswalkCentre = 6.0f;
// Crosswalk volumes reach 0.8 m onto the sidewalks: the curbs are inside, the corners are not.
constexpr float k_sideLength = 9.6f;
// A lane runs from 60 m on one side to 60 m on the other, so it is 120 m long and the junction's
// centre is at distance 60 along it.
constexpr float k_laneHalf = 60.0f;
constexpr float k_stopLine = 8.0f;  // distance of the stop lines from the centre
// Measured along the lane: a car node at 44 m has the front of its 4.5 m box at 46.25 m, which
// leaves 5.75 m to the approach stop line at 52 m.
constexpr float k_firstCarDistance = 44.0f;
// Must stay above the 4.5 m car length; 8 m leaves gaps of 3.5 m.
constexpr float k_carSpacing = 8.0f;
// Equal to k_crosswalkCentre, so that the loops' sides run along the middle of the crosswalks;
// move the two together.
constexpr float k_loopHalf = 6.0f;
constexpr float k_curb = 4.5f;  // distance of the waiting curb from the road's centre line
constexpr float k_pedestrianRadius = 0.3f;
constexpr float k_pedestrianHeight = 1.8f;

Json Vec(float a_x, float a_y, float a_z)
{
    return Json::array({a_x, a_y, a_z});
}

Json Texture(const std::string& a_name, float a_r, float a_g, float a_b)
{
    return Json{{"name", a_name}, {"color", Json::array({a_r, a_g, a_b})}};
}

// A lamp: a small sphere whose slot 0 is the housing and slot 1 the lens.
Json Lamp(const std::string& a_id, const std::string& a_name, float a_height)
{
    Json lens{{"name", a_name + "Lens"}};
    Json housing{{"name", "Housing"}, {"colors", {{"_Color", Json::array({0.1, 0.1, 0.1})}}}};
    Json renderer{{"type", "Renderer"},
                  {"fields",
                   {{"m_mesh", "Sphere"},
                    {"m_size", Vec(0.2f, 0.2f, 0.2f)},
                    {"m_materials", Json::array({housing, lens})}}}};
    return Json{{"name", a_name},
                {"id", a_id},
                {"position", Vec(0.0f, a_height, 0.0f)},
                {"components", Json::array({renderer})}};
}

Json CarHead(const std::string& a_id, float a_x, float a_z, float a_yaw)
{
    // The msh fields name the lamp children below by id, so the suffixes here and in the Lamp
    // calls have to agree: head carN has lamps carN-red, carN-yellow and so on.
    Json fields{{"greenG", Texture("GreenGlow", 0, 1, 0)},
                {"redG", Texture("RedGlow", 1, 0, 0)},
                {"yellowG", Texture("YellowGlow", 1, 1, 0)},
                {"arrowG", Texture("ArrowGlow", 0, 1, 0)},
                {"mshG", a_id + "-green"},
                {"mshR", a_id + "-red"},
                {"mshY", a_id + "-yellow"},
                {"mshA", a_id + "-arrow"}};
    return Json{{"name", a_id},
                {"id", a_id},
                {"position", Vec(a_x, 0.0f, a_z)},
                {"rotation", Vec(0.0f, a_yaw, 0.0f)},
                {"components", Json::array({Json{{"type", "ViewCarSemaphore"}, {"fields", fields}}})},
                {"children",
                 Json::array({Lamp(a_id + "-red", "Red", 3.0f), Lamp(a_id + "-yellow", "Yellow", 2.7f),
                              Lamp(a_id + "-green", "Green", 2.4f), Lamp(a_id + "-arrow", "Arrow", 2.1f)})}};
}

// Follows the same id scheme as CarHead, with a red and a green lamp only.
Json PeopleHead(const std::string& a_id, float a_x, float a_z, float a_yaw)
{
    Json fields{{"greenG", Texture("WalkGlow", 0, 1, 0)},
                {"redG", Texture("StandGlow", 1, 0, 0)},
                {"mshG", a_id + "-green"},
                {"mshR", a_id + "-red"}};
    return Json{
        {"name", a_id},
        {"id", a_id},
        {"position", Vec(a_x, 0.0f, a_z)},
        {"rotation", Vec(0.0f, a_yaw, 0.0f)},
        {"components", Json::array({Json{{"type", "ViewPeopleSemaphore"}, {"fields", fields}}})},
        {"children", Json::array({Lamp(a_id + "-red", "Red", 2.4f), Lamp(a_id + "-green", "Green", 2.1f)})}};
}

// The type and the field names are plain strings, so the compiler does not notice a misspelt one.
Json Component(const std::string& a_type, Json a_fields)
{
    return Json{{"type", a_type}, {"fields", std::move(a_fields)}};
}

// A plain coloured body for the viewer.
Json Body(const char* a_mesh, Json a_size, float a_r, float a_g, float a_b)
{
    Json material{{"name", "Paint"}, {"colors", {{"_Color", Json::array({a_r, a_g, a_b})}}}};
    return Component(
        "Renderer",
        {{"m_mesh", a_mesh}, {"m_size", std::move(a_size)}, {"m_materials", Json::array({material})}});
}

// The box is 2 m high and centred at 1.1 m, so it spans 0.1 m to 2.1 m above the node.
Json TriggerBox(float a_sx, float a_sz)
{
    return Component("BoxCollider", {{"m_isTrigger", true},
                                     {"m_center", Vec(0.0f, k_volumeBase + 1.0f, 0.0f)},
                                     {"m_size", Vec(a_sx, 2.0f, a_sz)}});
}

// Cars travel from the first point to the second, so the order of the points decides which side is
// the approach: laneSB starts at z = 60 and meets sideN before sideS.
struct Lane
{
    const char* id;
    float fromX, fromZ, toX, toZ;
    const char* approach;  // side the lane's cars stop at
    const char* exit;      // side whose crosswalk they cross leaving the junction
};

// Builds a kinematic root that walks the path with a trigger capsule, and under it two kinematic
// boxes on the ragdoll layer. The index must be unique in the scene, because the id made from it
// is also what NPCStats names in its col list.
Json Pedestrian(int a_index, const std::string& a_path, float a_distance, unsigned a_seed)
{
    const std::string id = "ped" + std::to_string(a_index);
    Json ragdoll = Json::array();
    // The torso box spans heights 1.0 m to 1.6 m and the legs 0.15 m to 0.95 m, so both lie inside
    // the root's capsule.
    for (const auto& [name, y, size] : {std::tuple{"Torso", 1.3f, Vec(0.4f, 0.6f, 0.25f)},
                                        std::tuple{"Legs", 0.55f, Vec(0.3f, 0.8f, 0.2f)}})
    {
        ragdoll.push_back(Json{{"name", name},
                               {"layer", k_ragdollLayer},
                               {"position", Vec(0.0f, y, 0.0f)},
                               {"components", Json::array({Component("RigidBody", {{"m_isKinematic", true}}),
                                                           Component("BoxCollider", {{"m_size", size}})})}});
    }
    // The extra 0.05 m lifts the capsule off the ground: it reaches from 0.05 m to 1.85 m.
    Json components = Json::array(
        {Component("RigidBody", {{"m_isKinematic", true}, {"m_useGravity", false}}),
         Component("CapsuleCollider", {{"m_isTrigger", true},
                                       {"m_radius", k_pedestrianRadius},
                                       {"m_height", k_pedestrianHeight},
                                       {"m_center", Vec(0.0f, 0.5f * k_pedestrianHeight + 0.05f, 0.0f)}}),
         Component("Walker", {{"m_path", a_path}, {"m_pathIndex", 0}, {"m_distance", a_distance}}),
         Component("CrowdController", {{"m_seed", a_seed}}),
         Component("NPCStats",
                   {{"destroy", true}, {"timeToDestroy", 5.0f}, {"boundsMass", 60.0f}, {"col", {id}}}),
         Body("Capsule", Vec(2.0f * k_pedestrianRadius, k_pedestrianHeight, 2.0f * k_pedestrianRadius), 0.9f,
              0.6f, 0.3f)});
    return Json{{"name", "Pedestrian " + std::to_string(a_index)},
                {"id", id},
                {"tag", "People"},
                {"layer", k_pedestrianLayer},
                {"components", components},
                {"children", ragdoll}};
}

// a_twoRoads has to agree with the heads the caller makes, since the east and west sides refer to
// carE, pplE, carW and pplW. Later blocks build on earlier ones: cars are dealt out over the lanes
// list, and people name the walkway ids.
Json TrafficNodes(const CrossingOptions& a_options, bool a_twoRoads)
{
    Json nodes = Json::array();
    // The box is 1 m thick and centred at -0.5 m, which puts its top face at y = 0, the height the
    // other nodes stand on.
    nodes.push_back(
        Json{{"name", "Ground"},
             {"layer", k_groundLayer},
             {"position", Vec(0.0f, -0.5f, 0.0f)},
             {"components", Json::array({Component("BoxCollider", {{"m_size", Vec(200.0f, 1.0f, 200.0f)}}),
                                         Body("Box", Vec(200.0f, 1.0f, 200.0f), 0.3f, 0.3f, 0.3f)})}});

    // Crossing sides: each arm's crosswalk with the curbs where pedestrians wait.
    struct Side
    {
        const char* id;
        float x, z;
        bool alongX;  // the crosswalk runs along x (arms of road 1)
    };
    std::vector<Side> sides = {{"sideN", 0.0f, k_crosswalkCentre, true},
                               {"sideS", 0.0f, -k_crosswalkCentre, true}};
    if (a_twoRoads)
    {
        sides.push_back({"sideE", k_crosswalkCentre, 0.0f, false});
        sides.push_back({"sideW", -k_crosswalkCentre, 0.0f, false});
    }
    Json sideNodes = Json::array();
    for (const Side& side : sides)
    {
        // Drops the four letters of "side" to get the arm, so sideN refers to the heads carN and
        // pplN. A side id of another form would break these references.
        const std::string arm = std::string(side.id).substr(4);
        Json fields{{"carSemaphores", {"car" + arm}}, {"peopleSemaphores", {"ppl" + arm}}};
        sideNodes.push_back(Json{{"name", side.id},
                                 {"id", side.id},
                                 {"layer", k_volumeLayer},
                                 {"position", Vec(side.x, 0.0f, side.z)},
                                 {"components", Json::array({side.alongX ? TriggerBox(k_sideLength, 3.0f)
                                                                         : TriggerBox(3.0f, k_sideLength),
                                                             Component("SemaphoreMovementSide", fields)})}});
    }
    nodes.push_back(Json{{"name", "Sides"}, {"children", sideNodes}});

    // Each lane lies 2 m to the right of its road's centre line as its drivers see it, so opposite
    // lanes are 4 m apart.
    std::vector<Lane> lanes = {{"laneSB", -2.0f, k_laneHalf, -2.0f, -k_laneHalf, "sideN", "sideS"},
                               {"laneNB", 2.0f, -k_laneHalf, 2.0f, k_laneHalf, "sideS", "sideN"}};
    if (a_twoRoads)
    {
        lanes.push_back({"laneWB", k_laneHalf, 2.0f, -k_laneHalf, 2.0f, "sideE", "sideW"});
        lanes.push_back({"laneEB", -k_laneHalf, -2.0f, k_laneHalf, -2.0f, "sideW", "sideE"});
    }
    Json laneNodes = Json::array();
    for (const Lane& lane : lanes)
    {
        laneNodes.push_back(Json{
            {"name", lane.id},
            {"id", lane.id},
            {"components", Json::array({Component(
                               "MovePath", {{"m_points", Json::array({Vec(lane.fromX, 0.0f, lane.fromZ),
                                                                      Vec(lane.toX, 0.0f, lane.toZ)})}})})}});
    }
    nodes.push_back(Json{{"name", "Lanes"}, {"children", laneNodes}});

    // Cars queue before their stop lines, 8 m apart, wrapping round past the lane's end.
    Json cars = Json::array();
    for (int i = 0; i < a_options.cars; ++i)
    {
        // Cars are dealt out to the lanes in turn, and rank is the place in that lane's queue.
        // With four lanes, car 5 goes to laneNB with rank 1 and starts at 44 - 8 = 36 m.
        const Lane& lane = lanes[static_cast<std::size_t>(i) % lanes.size()];
        const int rank = i / static_cast<int>(lanes.size());
        float distance = k_firstCarDistance - k_carSpacing * static_cast<float>(rank);
        // Rank 6 gives 44 - 48 = -4, which becomes 116 m, near the lane's far end. A lane has 15
        // distinct places, as rank 15 gives -76 and comes back to 44 m.
        while (distance < 0.0f)
        {
            distance += 2.0f * k_laneHalf;
        }
        // Signals and stop lines are parallel lists in the order the car meets them. The approach
        // line is at 60 - 8 = 52 m and the exit line at 60 + 4 = 64 m, half a metre before the
        // exit crosswalk's volume. CrossingMonitor reads entry 0 as the approach.
        Json fields{{"m_path", lane.id},
                    {"m_distance", distance},
                    {"m_signals", {lane.approach, lane.exit}},
                    {"m_stopLines", {k_laneHalf - k_stopLine, k_laneHalf + k_junctionHalf}}};
        cars.push_back(Json{
            {"name", "Car " + std::to_string(i)},
            {"tag", "Car"},
            {"layer", k_vehicleLayer},
            {"components",
             Json::array({Component("RigidBody", {{"m_isKinematic", true}, {"m_useGravity", false}}),
                          Component("BoxCollider",
                                    {{"m_center", Vec(0.0f, 0.8f, 0.0f)}, {"m_size", Vec(1.8f, 1.4f, 4.5f)}}),
                          Component("CarDriver", fields),
                          Body("Box", Vec(1.8f, 1.4f, 4.5f), 0.2f, 0.4f, 0.9f)})}});
    }
    nodes.push_back(Json{{"name", "Cars"}, {"children", cars}});

    // Pedestrian loops round the junction, clockwise and counter-clockwise seen from above,
    // both starting at the north-west corner.
    const float c = k_loopHalf;
    // 6 - 4.5 = 1.5 m, so on the first clockwise side a pedestrian waits at x = -4.5, inside the
    // north crosswalk's volume.
    const float wait = c - k_curb;  // from a corner to the curb of the road ahead
    const float side = 2.0f * c;
    Json cw = Json::array({Vec(-c, 0, c), Vec(c, 0, c), Vec(c, 0, -c), Vec(-c, 0, -c)});
    Json ccw = Json::array({Vec(-c, 0, c), Vec(-c, 0, -c), Vec(c, 0, -c), Vec(c, 0, c)});
    // Clockwise the segments cross the N, E, S, W arms; counter-clockwise W, S, E, N.
    Json cwWaits = a_twoRoads ? Json::array({wait, side + wait, 2 * side + wait, 3 * side + wait})
                              : Json::array({wait, 2 * side + wait});
    // With one road only the north and south arms are crossed. Counter-clockwise these are the
    // second and fourth sides, which gives waits at 13.5 m and 37.5 m, against 1.5 m and 25.5 m
    // clockwise.
    Json ccwWaits = a_twoRoads ? Json::array({wait, side + wait, 2 * side + wait, 3 * side + wait})
                               : Json::array({side + wait, 3 * side + wait});
    Json paths = Json::array();
    for (const auto& [id, points, waits] :
         {std::tuple{"walkCW", cw, cwWaits}, std::tuple{"walkCCW", ccw, ccwWaits}})
    {
        // Path and spawn point refer to each other by id, so the spawn's id is derived from the
        // path's. It stands on the first corner, which both loops share.
        const std::string spawn = std::string(id) + "Spawn";
        paths.push_back(Json{
            {"name", id},
            {"id", id},
            {"components", Json::array({Component("MovePath", {{"m_points", points},
                                                               {"m_loop", true},
                                                               {"m_waitPoints", waits},
                                                               {"m_spawnPoints", {spawn}}})})},
            {"children",
             Json::array({Json{{"name", "Spawn"},
                               {"id", spawn},
                               {"position", Vec(-c, 0, c)},
                               {"components", Json::array({Component("SpawnPoint", {{"m_pathIndex", 0},
                                                                                    {"m_path", id}})})}}})}});
    }
    nodes.push_back(Json{{"name", "Walkways"}, {"children", paths}});

    Json people = Json::array();
    // Rounded up because the clockwise loop gets the extra pedestrian of an odd number: 5
    // pedestrians split into 3 and 2.
    const int perLoop = (a_options.pedestrians + 1) / 2;
    for (int i = 0; i < a_options.pedestrians; ++i)
    {
        const int rank = i / 2;
        // Spreads each loop's pedestrians evenly over its 48 m: with 30 of them there are 15 to a
        // loop, 3.2 m apart. The 0.7 m offset starts the first one short of the wait point at 1.5
        // m.
        const float distance =
            0.7f + 4.0f * side * static_cast<float>(rank) / static_cast<float>(std::max(1, perLoop));
        // Adding the index gives each pedestrian its own seed, while the whole crowd still follows
        // from the one seed in the options.
        people.push_back(Pedestrian(i, i % 2 == 0 ? "walkCW" : "walkCCW", distance,
                                    a_options.seed + static_cast<unsigned>(i)));
    }
    nodes.push_back(Json{{"name", "People"}, {"children", people}});
    return nodes;
}

// A new kind needs a case here and in SceneBaseName, and BuildCrossingScene treats it as having
// two roads.
const char* ControllerType(ECrossingKind a_kind)
{
    switch (a_kind)
    {
        case ECrossingKind::OneWay:
            return "OneWaySemaphoreSystem";
        case ECrossingKind::Standard:
            return "StandardSemaphoreSystem";
        case ECrossingKind::TogetherArrow:
            return "TogetherArrowSemaphoreSystem";
    }
    return "";
}
}  // namespace

// Switches off only the pairs listed. Pedestrians and vehicles against each other and against the
// volumes are left as they were, as are ragdolls against vehicles and the ground.
void ConfigureCrossingPhysics(engine::PhysicsWorld& a_physics)
{
    // A pedestrian's ragdoll boxes sit inside its own capsule, so this pair would otherwise
    // overlap all the time.
    a_physics.SetLayerCollision(k_pedestrianLayer, k_ragdollLayer, false);
    a_physics.SetLayerCollision(k_pedestrianLayer, k_pedestrianLayer, false);
    a_physics.SetLayerCollision(k_pedestrianLayer, k_groundLayer, false);
    a_physics.SetLayerCollision(k_volumeLayer, k_ragdollLayer, false);
    // Neighbouring crosswalk volumes share a 0.3 m square at the corners, from 4.5 m to 4.8 m on
    // both axes.
    a_physics.SetLayerCollision(k_volumeLayer, k_volumeLayer, false);
    a_physics.SetLayerCollision(k_volumeLayer, k_groundLayer, false);
    a_physics.SetLayerCollision(k_vehicleLayer, k_vehicleLayer, false);
    a_physics.SetLayerCollision(k_vehicleLayer, k_groundLayer, false);
}

// Depends on the kind alone, so scenes that differ only in timings, traffic or seed get the same
// name.
std::string SceneBaseName(ECrossingKind a_kind)
{
    switch (a_kind)
    {
        case ECrossingKind::OneWay:
            return "crossing-oneway";
        case ECrossingKind::Standard:
            return "crossing-standard";
        case ECrossingKind::TogetherArrow:
            return "crossing-arrow";
    }
    return "";
}

std::string BuildCrossingScene(const CrossingOptions& a_options)
{
    const bool twoRoads = a_options.kind != ECrossingKind::OneWay;
    const CrossingTimings& t = a_options.timings;

    // Heads stand at the far right corner of each approach, facing the approaching traffic.
    Json heads = Json::array({CarHead("carN", -5.0f, 8.5f, 180.0f), CarHead("carS", 5.0f, -8.5f, 0.0f)});
    if (twoRoads)
    {
        heads.push_back(CarHead("carE", 8.5f, 5.0f, 270.0f));
        heads.push_back(CarHead("carW", -8.5f, -5.0f, 90.0f));
        heads.push_back(PeopleHead("pplN", 5.0f, 4.8f, 270.0f));
        heads.push_back(PeopleHead("pplS", -5.0f, -4.8f, 90.0f));
        heads.push_back(PeopleHead("pplE", 4.8f, -5.0f, 0.0f));
        heads.push_back(PeopleHead("pplW", -4.8f, 5.0f, 180.0f));
    }
    else
    {
        heads.push_back(PeopleHead("pplN", 5.0f, 4.8f, 270.0f));
        heads.push_back(PeopleHead("pplS", -5.0f, -4.8f, 90.0f));
    }
    Json signals{{"name", "Signals"}, {"children", heads}};

    Json people = twoRoads ? Json::array({"pplN", "pplS", "pplE", "pplW"}) : Json::array({"pplN", "pplS"});
    // nlohmann reads a braced list as an object only if every element is a pair that starts with a
    // string. The outer list therefore becomes an object, while {"carN", "carS"} stays an array.
    Json fields{{"greenTime", t.greenTime},  {"yellowTime", t.yellowTime},
                {"redTime", t.redTime},      {"peopleTime", t.peopleTime},
                {"flickRate", t.flickRate},  {"maxFlickCount", t.maxFlickCount},
                {"allPeopleLights", people}, {"firstWayCarLights", {"carN", "carS"}}};
    // These fields are written only for the controllers with two roads; the one-way controller's
    // node does not have them.
    if (twoRoads)
    {
        fields["secondWayCarLights"] = Json::array({"carE", "carW"});
        fields["arrowTime"] = t.arrowTime;
        fields["blockFirstWay"] = a_options.blockFirstWay;
    }
    Json controllerComponents = Json::array({Component(ControllerType(a_options.kind), fields)});
    if (a_options.traffic)
    {
        // The junction volume: cars inside it are marked as inside the junction.
        controllerComponents.insert(controllerComponents.begin(),
                                    TriggerBox(2.0f * k_junctionHalf, 2.0f * k_junctionHalf));
    }
    Json controller{{"name", "Controller"}, {"id", "controller"}, {"components", controllerComponents}};
    if (a_options.traffic)
    {
        // Puts the junction volume on the same layer as the crosswalk sides, so the pairs set in
        // ConfigureCrossingPhysics hold for it too.
        controller["layer"] = k_volumeLayer;
    }

    Json nodes = Json::array();
    // Changes only which of the two nodes comes first in the file; their content and ids are the
    // same either way.
    if (a_options.viewsFirst)
    {
        nodes.push_back(signals);
        nodes.push_back(controller);
    }
    else
    {
        nodes.push_back(controller);
        nodes.push_back(signals);
    }
    Json scene;
    // Without traffic the scene holds just the signals and the controller, with no layer names,
    // ground or volumes.
    if (a_options.traffic)
    {
        scene["layers"] = {{std::to_string(k_groundLayer), "Ground"},
                           {std::to_string(k_ragdollLayer), "Ragdoll"},
                           {std::to_string(k_vehicleLayer), "Vehicle"},
                           {std::to_string(k_pedestrianLayer), "Pedestrian"}};
        // The returned array lives until the loop ends, so its nodes can be moved out instead of
        // copied.
        for (Json& node : TrafficNodes(a_options, twoRoads))
        {
            nodes.push_back(std::move(node));
        }
    }
    scene["nodes"] = nodes;
    return scene.dump(2) + "\n";
}

}  // namespace crossing
