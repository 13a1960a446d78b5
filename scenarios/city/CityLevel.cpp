#include "scenarios/city/CityLevel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "scenarios/crossing/CrossingScene.h"

namespace city
{
namespace
{
using Json = nlohmann::ordered_json;

constexpr float k_wallThickness = 0.3f;
constexpr float k_doorWidth = 1.6f;
constexpr float k_doorHeight = 2.4f;

Json Vec(float a_x, float a_y, float a_z)
{
    return Json::array({a_x, a_y, a_z});
}

Json Component(const std::string& a_type, Json a_fields = Json::object())
{
    return Json{{"type", a_type}, {"fields", std::move(a_fields)}};
}

struct Paint
{
    float r, g, b;
};

// A solid box on the obstacle layer: collider, a painted box for the viewer, and the surface kind
// that decides a bullet's impact effect on it (empty: none).
Json Box(const std::string& a_name, const engine::Vec3& a_centre, const engine::Vec3& a_size, Paint a_paint,
         const char* a_surface)
{
    Json material{{"name", "Paint"},
                  {"colors", {{"_Color", Json::array({a_paint.r, a_paint.g, a_paint.b})}}}};
    Json components = Json::array({Component("BoxCollider", {{"m_size", Vec(a_size.x, a_size.y, a_size.z)}}),
                                   Component("Renderer", {{"m_mesh", "Box"},
                                                          {"m_size", Vec(a_size.x, a_size.y, a_size.z)},
                                                          {"m_materials", Json::array({material})}})});
    if (a_surface[0] != '\0')
    {
        components.push_back(Component("SurfaceType", {{"TypeOfSurface", a_surface}}));
    }
    return Json{{"name", a_name},
                {"layer", k_obstacleLayer},
                {"position", Vec(a_centre.x, a_centre.y, a_centre.z)},
                {"components", components}};
}

enum class EWall
{
    South,
    North,
    West,
    East,
};

struct Doorway
{
    EWall wall = EWall::South;
    float offset = -1.0f;  // from the wall's west or south end to the opening's middle; < 0: none
    float width = k_doorWidth;
};

// The walls of a rectangular room [x0, x1] x [z0, z1] (outer faces), a_height tall, with
// doorways: each opening splits its wall in two and gets a lintel above the door height.
void Room(Json& a_nodes, const std::string& a_name, float a_x0, float a_z0, float a_x1, float a_z1,
          float a_height, const std::vector<Doorway>& a_doors, Paint a_paint, const char* a_surface)
{
    const float t = k_wallThickness;
    struct Wall
    {
        EWall side;
        const char* name;
        float from, to;  // along the wall
        float across;    // the wall's centre line
        bool alongX;
    };
    const Wall walls[] = {{EWall::South, "S", a_x0, a_x1, a_z0 + 0.5f * t, true},
                          {EWall::North, "N", a_x0, a_x1, a_z1 - 0.5f * t, true},
                          {EWall::West, "W", a_z0 + t, a_z1 - t, a_x0 + 0.5f * t, false},
                          {EWall::East, "E", a_z0 + t, a_z1 - t, a_x1 - 0.5f * t, false}};
    for (const Wall& wall : walls)
    {
        std::vector<std::pair<float, float>> pieces{{wall.from, wall.to}};
        std::vector<std::pair<float, float>> openings;
        for (const Doorway& door : a_doors)
        {
            if (door.wall == wall.side && door.offset >= 0.0f)
            {
                const float start = (wall.alongX ? a_x0 : a_z0) + door.offset - 0.5f * door.width;
                openings.emplace_back(start, start + door.width);
            }
        }
        for (const auto& [o0, o1] : openings)
        {
            std::vector<std::pair<float, float>> cut;
            for (const auto& [p0, p1] : pieces)
            {
                if (o1 <= p0 || o0 >= p1)
                {
                    cut.emplace_back(p0, p1);
                    continue;
                }
                if (o0 > p0)
                {
                    cut.emplace_back(p0, o0);
                }
                if (o1 < p1)
                {
                    cut.emplace_back(o1, p1);
                }
            }
            pieces = cut;
        }
        const auto add = [&](const std::string& a_piece, float a_p0, float a_p1, float a_y0, float a_y1)
        {
            const float mid = 0.5f * (a_p0 + a_p1);
            const float length = a_p1 - a_p0;
            const engine::Vec3 centre = wall.alongX ? engine::Vec3{mid, 0.5f * (a_y0 + a_y1), wall.across}
                                                    : engine::Vec3{wall.across, 0.5f * (a_y0 + a_y1), mid};
            const engine::Vec3 size =
                wall.alongX ? engine::Vec3{length, a_y1 - a_y0, t} : engine::Vec3{t, a_y1 - a_y0, length};
            a_nodes.push_back(Box(a_name + " wall " + wall.name + a_piece, centre, size, a_paint, a_surface));
        };
        int index = 0;
        for (const auto& [p0, p1] : pieces)
        {
            if (p1 - p0 > 0.05f)
            {
                add(std::to_string(index++), p0, p1, 0.0f, a_height);
            }
        }
        for (const auto& [o0, o1] : openings)
        {
            add(" lintel" + std::to_string(index++), o0, o1, k_doorHeight, a_height);
        }
    }
}

// A street lamp: a light on a post, switched off while the player is farther than a_reach.
Json StreetLamp(int a_index, float a_x, float a_z, float a_reach)
{
    return Json{{"name", "Street lamp " + std::to_string(a_index)},
                {"position", Vec(a_x, 4.5f, a_z)},
                {"components", Json::array({Component("Light", {{"m_type", "Point"},
                                                                {"m_color", Json::array({1.0f, 0.85f, 0.6f})},
                                                                {"m_intensity", 1.2f},
                                                                {"m_range", 14.0f}}),
                                            Component("LightOptimize", {{"availableDistance", a_reach}})})}};
}

Json CompoundNodes()
{
    Json nodes = Json::array();
    const Paint brick{0.62f, 0.33f, 0.25f};
    const Paint metal{0.55f, 0.58f, 0.62f};
    const Paint wood{0.55f, 0.4f, 0.22f};
    const Paint concrete{0.7f, 0.7f, 0.68f};
    // The perimeter wall: a gate in its south side facing the junction's north-east corner, a
    // back gate in the east side.
    Room(nodes, "Perimeter", 10.0f, 10.0f, 56.0f, 56.0f, 3.0f,
         {{EWall::South, 5.0f, 4.0f}, {EWall::East, 30.0f, 3.0f}}, brick, "brick");
    // The warehouse by the gate, door on its south side.
    Room(nodes, "Warehouse", 14.0f, 18.0f, 28.0f, 30.0f, 5.0f, {{EWall::South, 7.0f}, {EWall::North, 3.0f}},
         metal, "metal");
    // The shed in the north-west corner, door facing east.
    Room(nodes, "Shed", 13.0f, 40.0f, 23.0f, 52.0f, 3.5f, {{EWall::East, 4.0f}}, wood, "wood");
    // The office in the north-east corner: a hall entered from the south, and the boss's room
    // behind a second door in the hall's north wall.
    Room(nodes, "Office hall", 34.0f, 30.0f, 52.0f, 40.0f, 4.5f,
         {{EWall::South, 9.0f}, {EWall::North, 13.0f}}, concrete, "brick");
    Room(nodes, "Office boss room", 40.0f, 40.0f, 52.0f, 52.0f, 4.5f, {{EWall::South, 7.0f}}, concrete,
         "brick");
    // The parkour route along the yard: a step, a low wall to vault and a deep block to climb.
    Json parkour = Json::array({Box("Step", {32.0f, 0.15f, 16.0f}, {2.0f, 0.3f, 1.0f}, concrete, "brick"),
                                Box("Low wall", {32.0f, 0.5f, 20.0f}, {4.0f, 1.0f, 0.3f}, brick, "brick"),
                                Box("Crate block", {32.0f, 0.5f, 25.0f}, {2.0f, 1.0f, 2.0f}, wood, "wood")});
    for (Json& node : parkour)
    {
        node["tag"] = "Parkour";
        nodes.push_back(std::move(node));
    }
    // Crates in the yard: cover for sneaking.
    nodes.push_back(Box("Crate 1", {20.0f, 0.6f, 34.0f}, {1.2f, 1.2f, 1.2f}, wood, "wood"));
    nodes.push_back(Box("Crate 2", {40.0f, 0.6f, 22.0f}, {1.2f, 1.2f, 1.2f}, wood, "wood"));
    nodes.push_back(Box("Container", {46.0f, 1.3f, 16.0f}, {6.0f, 2.6f, 2.4f}, metal, "metal"));
    return Json{{"name", "Compound"}, {"children", nodes}};
}

Json PlazaNodes()
{
    Json nodes = Json::array();
    const Paint stone{0.75f, 0.72f, 0.66f};
    const Paint green{0.3f, 0.5f, 0.3f};
    const float mid = 0.5f * (k_plazaMin + k_plazaMax);
    nodes.push_back(Box("Fountain", {mid, 0.4f, mid}, {5.0f, 0.8f, 5.0f}, stone, "water"));
    for (int i = 0; i < 4; ++i)
    {
        const float sx = i % 2 == 0 ? -1.0f : 1.0f;
        const float sz = i < 2 ? -1.0f : 1.0f;
        nodes.push_back(Box("Planter " + std::to_string(i), {mid + 11.0f * sx, 0.4f, mid + 11.0f * sz},
                            {3.0f, 0.8f, 3.0f}, green, "dirt"));
    }
    nodes.push_back(
        Box("Kiosk", {k_plazaMin + 4.0f, 1.4f, k_plazaMax - 4.0f}, {3.0f, 2.8f, 3.0f}, stone, "glass"));
    // The kiosk's lamp flickers.
    nodes.push_back(
        Json{{"name", "Kiosk lamp"},
             {"position", Vec(k_plazaMin + 5.8f, 2.6f, k_plazaMax - 4.0f)},
             {"components", Json::array({Component("Light", {{"m_intensity", 0.8f}, {"m_range", 6.0f}}),
                                         Component("LightFlicker")})}});
    // The strollers' start points, on a grid clear of the fountain and planters.
    Json points = Json::array();
    int placed = 0;
    for (int row = 0; row < 10 && placed < k_strollerPoints; ++row)
    {
        for (int column = 0; column < 10 && placed < k_strollerPoints; ++column)
        {
            const float x = k_plazaMin + 3.0f + 4.0f * static_cast<float>(column);
            const float z = k_plazaMin + 3.0f + 4.0f * static_cast<float>(row);
            const bool nearFountain = std::fabs(x - mid) < 4.5f && std::fabs(z - mid) < 4.5f;
            const bool nearPlanter =
                std::fabs(std::fabs(x - mid) - 11.0f) < 3.0f && std::fabs(std::fabs(z - mid) - 11.0f) < 3.0f;
            const bool nearKiosk = x < k_plazaMin + 8.0f && z > k_plazaMax - 8.0f;
            if (nearFountain || nearPlanter || nearKiosk)
            {
                continue;
            }
            points.push_back(
                Json{{"name", "Stroller point " + std::to_string(placed)}, {"position", Vec(x, 0.0f, z)}});
            ++placed;
        }
    }
    nodes.push_back(Json{{"name", "Strollers"}, {"children", points}});
    return Json{{"name", "Plaza"}, {"children", nodes}};
}

// Closed blocks of houses in the two other corners: the city's look, and walls for the streets.
Json HouseNodes()
{
    Json nodes = Json::array();
    const Paint plaster{0.82f, 0.78f, 0.68f};
    const Paint red{0.7f, 0.4f, 0.32f};
    int index = 0;
    for (const float sx : {-1.0f, 1.0f})
    {
        const float sz = -sx;  // north-west and south-east
        for (int i = 0; i < 3; ++i)
        {
            const float along = 14.0f + 14.0f * static_cast<float>(i);
            const float height = 6.0f + 3.0f * static_cast<float>((i + index) % 3);
            nodes.push_back(Box("House " + std::to_string(index), {sx * along, 0.5f * height, sz * 16.0f},
                                {12.0f, height, 12.0f}, index % 2 == 0 ? plaster : red, "brick"));
            ++index;
        }
    }
    return Json{{"name", "Houses"}, {"children", nodes}};
}

Json LampNodes()
{
    Json nodes = Json::array();
    int index = 0;
    // Along both sides of both streets, every 12 m from 12 m out.
    for (float d = 12.0f; d <= 48.0f; d += 12.0f)
    {
        for (const float s : {-1.0f, 1.0f})
        {
            for (const float side : {-6.5f, 6.5f})
            {
                nodes.push_back(StreetLamp(index++, side, s * d, 25.0f));
                nodes.push_back(StreetLamp(index++, s * d, side, 25.0f));
            }
        }
    }
    return Json{{"name", "Street lamps"}, {"children", nodes}};
}
}  // namespace

void ConfigureCityPhysics(engine::PhysicsWorld& a_physics)
{
    crossing::ConfigureCrossingPhysics(a_physics);
    a_physics.SetLayerCollision(k_strollerLayer, k_strollerLayer, false);
    a_physics.SetLayerCollision(k_strollerLayer, crossing::k_pedestrianLayer, false);
    a_physics.SetLayerCollision(k_strollerLayer, crossing::k_ragdollLayer, false);
}

std::string BuildCityLevel(const CityOptions& a_options)
{
    crossing::CrossingOptions traffic;
    traffic.kind = crossing::ECrossingKind::Standard;
    traffic.traffic = true;
    traffic.cars = a_options.cars;
    traffic.pedestrians = a_options.pedestrians;
    traffic.seed = a_options.seed;
    Json scene = Json::parse(crossing::BuildCrossingScene(traffic));
    // The crossing's ground is larger than the city; the navigation mesh is built over all of it.
    for (Json& node : scene["nodes"])
    {
        if (node["name"] == "Ground")
        {
            const float side = 2.0f * k_groundHalf;
            for (Json& component : node["components"])
            {
                component["fields"]["m_size"] = Vec(side, 1.0f, side);
            }
        }
    }
    scene["layers"][std::to_string(k_obstacleLayer)] = "Obstacle";
    scene["layers"][std::to_string(k_playerLayer)] = "Player";
    scene["layers"][std::to_string(k_strollerLayer)] = "Stroller";

    Json& nodes = scene["nodes"];
    nodes.push_back(
        Json{{"name", "Render settings"},
             {"components", Json::array({Component("ShadowDistance", {{"shadowDistance", 80.0f}})})}});
    nodes.push_back(Json{
        {"name", "Player"},
        {"tag", "Player"},
        {"layer", k_playerLayer},
        {"position", Vec(k_playerStart.x, k_playerStart.y, k_playerStart.z)},
        {"components",
         Json::array(
             {Component("CapsuleController",
                        {{"m_height", 1.8f}, {"m_radius", 0.35f}, {"m_center", Vec(0.0f, 0.9f, 0.0f)}})})}});
    nodes.push_back(CompoundNodes());
    nodes.push_back(PlazaNodes());
    nodes.push_back(HouseNodes());
    nodes.push_back(LampNodes());
    return scene.dump(2) + "\n";
}

}  // namespace city
