/*
 * Composes the city level as scene text in JSON. BuildCityLevel parses the crossing scene,
 * enlarges or shrinks its ground, names the extra layers and appends the node trees made by the
 * builders above it. Small builders return one component or node, and larger ones assemble them
 * into places and characters. Nodes refer to each other by string id, so an id written by one
 * builder has to match the field that names it in another. Positions are matched by hand in the
 * same way: doors, guards and items repeat coordinates that follow from the room bounds.
 */
#include "scenarios/city/CityLevel.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "scenarios/crossing/CrossingScene.h"
#include "tools/baker/procedural/ProceduralSkeleton.h"

namespace city
{
namespace
{
// The stealth characters' assets, where scenarios::StealthAssets writes them beside the level.
constexpr const char* k_stealthSkeleton = "clips/stealth/humanoid.orvoskel";
using Json = nlohmann::ordered_json;

// The door positions in MissionNodes are worked out from this value: the warehouse's south wall
// has its outer face at z 18 and its centre line at 18.15, where the front door stands. A change
// here means moving those doors too.
constexpr float k_wallThickness = 0.3f;
// Shared by the openings that Room cuts and the leaves that Door hangs, so a leaf fills its
// opening. A gate passes its own width, but the lintel height is the same for every opening.
constexpr float k_doorWidth = 1.6f;
constexpr float k_doorHeight = 2.4f;

Json Vec(float a_x, float a_y, float a_z)
{
    return Json::array({a_x, a_y, a_z});
}

// The default is an empty object and not null, so a component without authored fields still has a
// "fields" object. In a braced list, pairs that start with a string become a JSON object, which is
// why callers can write the fields as nested braces. Lists that must stay arrays are spelled with
// Json::array.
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
    // The first character is read without a null test, so a caller that wants no surface passes an
    // empty string and not a null pointer.
    if (a_surface[0] != '\0')
    {
        components.push_back(Component("SurfaceType", {{"TypeOfSurface", a_surface}}));
    }
    // The position is the middle of the box and the size its full extent, so a box that rests on
    // the ground needs a y of half its height: the crates are 1.2 m tall and sit at y 0.6.
    return Json{{"name", a_name},
                {"layer", k_obstacleLayer},
                {"position", Vec(a_centre.x, a_centre.y, a_centre.z)},
                {"components", components}};
}

// South is the side of lower z and west the side of lower x, as the wall table in Room lays them
// out.
enum class EWall
{
    South,
    North,
    West,
    East,
};

// An entry that gives only wall and offset gets the standard width: {South, 7} is a 1.6 m opening
// centred 7 m from the west end. A wall may have several entries.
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
    // The south and north walls run the full outer length and the other two fit between them, so
    // no corner is built twice. For the shed, x 13 to 23 and z 40 to 52, the south wall spans x 13
    // to 23 and the west wall z 40.3 to 51.7. Each centre line lies half a thickness inside the
    // outer face.
    const Wall walls[] = {{EWall::South, "S", a_x0, a_x1, a_z0 + 0.5f * t, true},
                          {EWall::North, "N", a_x0, a_x1, a_z1 - 0.5f * t, true},
                          {EWall::West, "W", a_z0 + t, a_z1 - t, a_x0 + 0.5f * t, false},
                          {EWall::East, "E", a_z0 + t, a_z1 - t, a_x1 - 0.5f * t, false}};
    for (const Wall& wall : walls)
    {
        // Begins as the whole wall. Each opening in turn replaces the list by what it leaves of
        // every piece, so the openings may come in any order and may overlap.
        std::vector<std::pair<float, float>> pieces{{wall.from, wall.to}};
        std::vector<std::pair<float, float>> openings;
        for (const Doorway& door : a_doors)
        {
            if (door.wall == wall.side && door.offset >= 0.0f)
            {
                // The offset counts from the room's outer corner, also for the west and east
                // walls, whose own span starts one thickness further in. The warehouse's south
                // door gives 14 + 7 - 0.8 = 20.2, so its opening runs from x 20.2 to 21.8.
                const float start = (wall.alongX ? a_x0 : a_z0) + door.offset - 0.5f * door.width;
                openings.emplace_back(start, start + door.width);
            }
        }
        for (const auto& [o0, o1] : openings)
        {
            std::vector<std::pair<float, float>> cut;
            for (const auto& [p0, p1] : pieces)
            {
                // A piece that only touches the opening does not overlap it and is kept whole.
                if (o1 <= p0 || o0 >= p1)
                {
                    cut.emplace_back(p0, p1);
                    continue;
                }
                // An opening inside the piece leaves a part on either side: 14 to 28 cut by 20.2
                // to 21.8 becomes 14 to 20.2 and 21.8 to 28. An opening that reaches past one end
                // leaves nothing there.
                if (o0 > p0)
                {
                    cut.emplace_back(p0, o0);
                }
                if (o1 < p1)
                {
                    cut.emplace_back(o1, p1);
                }
            }
            // Assigned only after the inner loop, which is still walking over pieces while cut is
            // filled.
            pieces = cut;
        }
        // Turns a stretch along the wall and a height range into a box. The length goes to x for a
        // south or north wall and to z for the others, while the wall's centre line supplies the
        // remaining coordinate.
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
            // Drops slivers of 5 cm or less, such as the rest beside an opening that nearly
            // reaches the wall's end. A dropped piece uses no number, so the names stay without
            // gaps.
            if (p1 - p0 > 0.05f)
            {
                add(std::to_string(index++), p0, p1, 0.0f, a_height);
            }
        }
        for (const auto& [o0, o1] : openings)
        {
            // The numbering runs on from the pieces: the warehouse's south wall gives S0, S1 and
            // then lintel2. The wall has to be taller than k_doorHeight, or the lintel's height
            // would be zero or negative. The lowest one here, the 3 m perimeter, leaves a lintel
            // of 0.6 m.
            add(" lintel" + std::to_string(index++), o0, o1, k_doorHeight, a_height);
        }
    }
}

// A street lamp: a light on a post, switched off while the player is farther than a_reach.
Json StreetLamp(int a_index, float a_x, float a_z, float a_reach)
{
    // The light's range of 14 m is shorter than the 25 m reach that LampNodes passes, so a lamp is
    // already lit when the player comes into its light.
    return Json{{"name", "Street lamp " + std::to_string(a_index)},
                {"position", Vec(a_x, 4.5f, a_z)},
                {"components", Json::array({Component("Light", {{"m_type", "Point"},
                                                                {"m_color", Json::array({1.0f, 0.85f, 0.6f})},
                                                                {"m_intensity", 1.2f},
                                                                {"m_range", 14.0f}}),
                                            Component("LightOptimize", {{"availableDistance", a_reach}})})}};
}

// The group node gets no position of its own, so the children's coordinates can be read as level
// coordinates, the same ones that the doors, items and guards use. A building moved here has to
// take its doors, its contents and the guard routes around it along.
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
    // The hall's north wall and this room's south wall stand back to back at z 40, so the way
    // through needs an opening in each. Both centre on x 47: 34 + 13 for the hall and 40 + 7 here.
    // The boss's door stands at that spot, between the two walls.
    Room(nodes, "Office boss room", 40.0f, 40.0f, 52.0f, 52.0f, 4.5f, {{EWall::South, 7.0f}}, concrete,
         "brick");
    // The parkour route along the yard: a step, a low wall to vault and a deep block to climb.
    Json parkour = Json::array({Box("Step", {32.0f, 0.15f, 16.0f}, {2.0f, 0.3f, 1.0f}, concrete, "brick"),
                                Box("Low wall", {32.0f, 0.5f, 20.0f}, {4.0f, 1.0f, 0.3f}, brick, "brick"),
                                Box("Crate block", {32.0f, 0.5f, 25.0f}, {2.0f, 1.0f, 2.0f}, wood, "wood")});
    for (Json& node : parkour)
    {
        // Set after the fact because Box takes no tag. Only these three boxes carry it; the crates
        // and the container below do not.
        node["tag"] = "Parkour";
        nodes.push_back(std::move(node));
    }
    // Crates in the yard: cover for sneaking.
    nodes.push_back(Box("Crate 1", {20.0f, 0.6f, 34.0f}, {1.2f, 1.2f, 1.2f}, wood, "wood"));
    nodes.push_back(Box("Crate 2", {40.0f, 0.6f, 22.0f}, {1.2f, 1.2f, 1.2f}, wood, "wood"));
    nodes.push_back(Box("Container", {46.0f, 1.3f, 16.0f}, {6.0f, 2.6f, 2.4f}, metal, "metal"));
    return Json{{"name", "Compound"}, {"children", nodes}};
}

// Places everything from the plaza's bounds and middle, so the whole group follows when k_plazaMin
// or k_plazaMax changes. The distances within it, such as the 11 m to the planters and the 4 m
// grid, are fixed and do not scale with the plaza.
Json PlazaNodes()
{
    Json nodes = Json::array();
    const Paint stone{0.75f, 0.72f, 0.66f};
    const Paint green{0.3f, 0.5f, 0.3f};
    const float mid = 0.5f * (k_plazaMin + k_plazaMax);
    nodes.push_back(Box("Fountain", {mid, 0.4f, mid}, {5.0f, 0.8f, 5.0f}, stone, "water"));
    for (int i = 0; i < 4; ++i)
    {
        // Counts through the four corners: i = 0 is low x and low z, 1 is high x and low z, 2 is
        // low x and high z, and 3 is high in both.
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
    // Counts accepted points, not grid cells, so the names stay without gaps when a cell is
    // skipped. The grid offers 100 cells before skipping; if fewer than k_strollerPoints remain,
    // the loops simply end with fewer points.
    int placed = 0;
    for (int row = 0; row < 10 && placed < k_strollerPoints; ++row)
    {
        for (int column = 0; column < 10 && placed < k_strollerPoints; ++column)
        {
            const float x = k_plazaMin + 3.0f + 4.0f * static_cast<float>(column);
            const float z = k_plazaMin + 3.0f + 4.0f * static_cast<float>(row);
            // The fountain reaches 2.5 m from the middle along each axis, so the 4.5 m limit keeps
            // points 2 m clear of its sides.
            const bool nearFountain = std::fabs(x - mid) < 4.5f && std::fabs(z - mid) < 4.5f;
            // The inner absolute value folds the four corners onto one, so a single test covers
            // all the planters. Each reaches 1.5 m from its own centre, which leaves another 1.5 m
            // of clearance.
            const bool nearPlanter =
                std::fabs(std::fabs(x - mid) - 11.0f) < 3.0f && std::fabs(std::fabs(z - mid) - 11.0f) < 3.0f;
            // The kiosk is centred 4 m in from both edges and is 3 m wide, so it ends 5.5 m in.
            // Blocking the corner up to 8 m leaves 2.5 m free in front of its two inner sides.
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
            // Centres lie 14, 28 and 42 m out. With houses 12 m wide, 2 m stays open between
            // neighbours.
            const float along = 14.0f + 14.0f * static_cast<float>(i);
            // The house number runs on into the second row while i starts again, and the remainder
            // keeps the result at 6, 9 or 12 m. In the first row i + index is 0, 2 and 4, which
            // gives 6, 12 and 9 m; in the second it is 3, 5 and 7, with the same result.
            const float height = 6.0f + 3.0f * static_cast<float>((i + index) % 3);
            nodes.push_back(Box("House " + std::to_string(index), {sx * along, 0.5f * height, sz * 16.0f},
                                {12.0f, height, 12.0f}, index % 2 == 0 ? plaster : red, "brick"));
            ++index;
        }
    }
    return Json{{"name", "Houses"}, {"children", nodes}};
}

// Makes 32 lamps: four distances, two directions, two sides and two streets. The distances are
// whole numbers that a float holds exactly, so the last step lands on 48 and is included.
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
                // The two calls swap the coordinates, one for each street. With d 12, s 1 and side
                // 6.5 the lamps stand at x 6.5, z 12 and at x 12, z 6.5.
                nodes.push_back(StreetLamp(index++, side, s * d, 25.0f));
                nodes.push_back(StreetLamp(index++, s * d, side, 25.0f));
            }
        }
    }
    return Json{{"name", "Street lamps"}, {"children", nodes}};
}

// A door in a doorway of the compound: the trigger volume around the opening and, under its
// hinge, the leaf that blocks the way while the door is shut. The leaf is on the door layer,
// which the navigation mesh is not built from: the mesh passes every doorway.
Json Door(const std::string& a_id, const std::string& a_name, float a_x, float a_z, bool a_alongX,
          bool a_locked)
{
    // The position passed in is the middle of the opening. The hinge is moved half a width to one
    // side and the leaf half a width back from the hinge, so the shut leaf is centred in the
    // opening yet turns about its edge. For the warehouse's front door at x 21 the hinge is at
    // 20.2 and the leaf's centre at 21 again.
    const float half = 0.5f * k_doorWidth;
    const engine::Vec3 hinge = a_alongX ? engine::Vec3{-half, 0.0f, 0.0f} : engine::Vec3{0.0f, 0.0f, -half};
    const engine::Vec3 leafCentre = a_alongX ? engine::Vec3{half, 0.5f * k_doorHeight, 0.0f}
                                             : engine::Vec3{0.0f, 0.5f * k_doorHeight, half};
    // The same box with x and z exchanged for a wall that runs along z. The leaf is 8 cm thick,
    // well inside the 30 cm wall.
    const engine::Vec3 leafSize = a_alongX ? engine::Vec3{k_doorWidth, k_doorHeight, 0.08f}
                                           : engine::Vec3{0.08f, k_doorHeight, k_doorWidth};
    Json material{{"name", "Paint"}, {"colors", {{"_Color", Json::array({0.35f, 0.22f, 0.12f})}}}};
    Json leaf{{"name", "Leaf"},
              {"layer", k_doorLayer},
              {"position", Vec(leafCentre.x, leafCentre.y, leafCentre.z)},
              {"components",
               Json::array({Component("BoxCollider", {{"m_size", Vec(leafSize.x, leafSize.y, leafSize.z)}}),
                            Component("Renderer", {{"m_mesh", "Box"},
                                                   {"m_size", Vec(leafSize.x, leafSize.y, leafSize.z)},
                                                   {"m_materials", Json::array({material})}}),
                            Component("SurfaceType", {{"TypeOfSurface", "wood"}})})}};
    // Derived from the door's id, so each door needs an id of its own. The Pivot field and the
    // hinge node below both use this string.
    const std::string pivot = a_id + "Hinge";
    // The trigger is 3 m on each side and its centre is raised by 1.5 m, so it starts at the
    // ground and reaches 1.5 m out on both sides of the wall. Being square on the ground, it needs
    // no turning for a_alongX. The trigger sits on the door's root, which stays put while the
    // hinge below it carries the leaf.
    return Json{{"name", a_name},
                {"id", a_id},
                {"layer", crossing::k_volumeLayer},
                {"position", Vec(a_x, 0.0f, a_z)},
                {"components",
                 Json::array({Component("BoxCollider", {{"m_isTrigger", true},
                                                        {"m_center", Vec(0.0f, 1.5f, 0.0f)},
                                                        {"m_size", Vec(3.0f, 3.0f, 3.0f)}}),
                              Component("Vesk_Door",
                                        {{"Pivot", pivot}, {"Locked", a_locked}, {"OpenSpeed", 0.2f}})})},
                {"children", Json::array({Json{{"name", "Hinge"},
                                               {"id", pivot},
                                               {"position", Vec(hinge.x, hinge.y, hinge.z)},
                                               {"children", Json::array({leaf})}}})}};
}

// A pick-up lying on the ground: a small body on the item layer with its outline and name.
Json Item(const std::string& a_id, const std::string& a_name, const engine::Vec3& a_at,
          const engine::Vec3& a_size, Json a_kind)
{
    // Carries what every pick-up shares; a_kind adds the one component that makes it a weapon or a
    // tool. Gravity is off, so the body stays at the height given in a_at. The id is also the one
    // that other fields, such as a tool's icon name, are built from.
    return Json{{"name", a_name},
                {"id", a_id},
                {"layer", k_itemLayer},
                {"position", Vec(a_at.x, a_at.y, a_at.z)},
                {"components",
                 Json::array({Component("BoxCollider", {{"m_size", Vec(a_size.x, a_size.y, a_size.z)}}),
                              Component("RigidBody", {{"m_useGravity", false}}), Component("Outline"),
                              Component("Vesk_ItemAutoSel", {{"ItemName", a_name}}), std::move(a_kind)})}};
}

// Type 0 gets the short box and the near muzzle, and any other type the long ones. The spare
// ammunition follows from the magazine: the pistol's 6 gives AmmoLeft 6, megazine 6 and Totalammo
// 12.
Json Gun(const std::string& a_id, const std::string& a_name, int a_type, const engine::Vec3& a_at,
         float a_damage, int a_ammo)
{
    // One child node serves the three fields bulletspawn, BulletSpawner and Muzzle, so they share
    // its id.
    const std::string muzzle = a_id + "Muzzle";
    Json gun = Item(a_id, a_name, a_at,
                    a_type == 0 ? engine::Vec3{0.2f, 0.15f, 0.05f} : engine::Vec3{0.9f, 0.2f, 0.1f},
                    Component("Vesk_WeaponInfo", {{"GunName", a_name},
                                                  {"TypeID", a_type},
                                                  {"Icon", {{"name", a_id + "-icon"}}},
                                                  {"Damage", a_damage},
                                                  {"bulletspawn", muzzle},
                                                  {"BulletSpawner", muzzle},
                                                  {"Muzzle", muzzle},
                                                  {"AmmoLeft", a_ammo},
                                                  {"Totalammo", 2 * a_ammo},
                                                  {"megazine", a_ammo}}));
    // Added here because Item makes no children. The particle system does not play on awake, so no
    // flash appears when the level loads.
    gun["children"] = Json::array(
        {Json{{"name", "Muzzle"},
              {"id", muzzle},
              {"position", Vec(0.0f, 0.05f, 0.5f * (a_type == 0 ? 0.2f : 0.9f))},
              {"components", Json::array({Component("ParticleSystem", {{"m_playOnAwake", false}})})}}});
    return gun;
}

// a_doors holds ids that were given to Door, and a typing slip there would name no door. The lock
// pick passes an empty list and sets a_all instead; the card and the key each list a single door
// and leave a_all false.
Json Tool(const std::string& a_id, const std::string& a_name, const char* a_access, const engine::Vec3& a_at,
          Json a_doors, bool a_all)
{
    return Item(a_id, a_name, a_at, {0.1f, 0.02f, 0.06f},
                Component("Vesk_UnlockDoor", {{"AccessType", a_access},
                                              {"DoorToUnlock", std::move(a_doors)},
                                              {"UnlocksAllDoors", a_all},
                                              {"Icon", {{"name", a_id + "-icon"}}}}));
}

// The centre is raised by half the height, so a character's node sits at its feet and can be
// placed at y 0.
Json Capsule(float a_radius, float a_height)
{
    return Component(
        "CapsuleCollider",
        {{"m_radius", a_radius}, {"m_height", a_height}, {"m_center", Vec(0.0f, 0.5f * a_height, 0.0f)}});
}

// The links go both ways: HealthScript names the character's node, and that character's
// Vesk_Health names this box by a_id as its collider. The two ids have to be changed together. The
// box is 0.8 m tall around y 1.2, so it covers the body from 0.8 to 1.6 m.
Json HitBox(const std::string& a_id, const std::string& a_health)
{
    return Json{{"name", "HitBox"},
                {"id", a_id},
                {"layer", k_hitBoxLayer},
                {"position", Vec(0.0f, 1.2f, 0.0f)},
                {"components", Json::array({Component("BoxCollider", {{"m_size", Vec(0.5f, 0.8f, 0.3f)}}),
                                            Component("Hitmark", {{"HealthScript", a_health}})})}};
}

// Starts inactive and with zero alpha, so a panel has to be both activated and faded in before it
// can be seen. The restart button calls an operation on the node with the id "ui", the UIManager
// node in MissionNodes, and that id has to stay the same in both places.
Json UIPanel(const std::string& a_name, const std::string& a_id)
{
    return Json{
        {"name", a_name},
        {"id", a_id},
        {"active", false},
        {"components", Json::array({Component("UIElement"), Component("CanvasGroup", {{"m_alpha", 0.0f}})})},
        {"children",
         Json::array({Json{
             {"name", "Restart"},
             {"components",
              Json::array({Component("Image"),
                           Component("Button",
                                     {{"m_onClick",
                                       Json::array({Json{{"target", "ui"},
                                                         {"operation", "OnPressRestartButton"}}})}})})}}})}};
}

// The label's id is the prompt's id with "Text" added. Vesk_DisplayHelp spells out both, for
// instance interactPrompt and interactPromptText, so the suffix cannot be changed here alone.
Json Prompt(const std::string& a_name, const std::string& a_id)
{
    return Json{{"name", a_name},
                {"id", a_id},
                {"active", false},
                {"components", Json::array({Component("UIElement")})},
                {"children", Json::array({Json{{"name", "Label"},
                                               {"id", a_id + "Text"},
                                               {"components", Json::array({Component("Text")})}}})}};
}

struct GuardPost
{
    // The stem of every id that GuardNodes makes for this guard: waypoints, KOPOS points, hit box
    // and muzzle. Two posts with the same id would produce clashing nodes.
    std::string id;
    std::string name;
    // 0 looks towards higher z and 90 towards higher x: the hall sentry at z 36.5 has 0 and so
    // faces the boss's door at z 40.
    float yaw;                        // facing at the start, degrees
    std::vector<engine::Vec3> route;  // the first is where it stands; one point: a sentry
};

// The level's guards: three in the compound (a sentry in the office hall facing the boss's door,
// a patrol in the yard between the shed and the office, a sentry at the shed) and patrols of the
// house blocks' back streets, out of sight of the plaza, the junction and the compound's gate.
std::vector<GuardPost> GuardPosts()
{
    std::vector<GuardPost> posts = {
        {"hallSentry", "Hall sentry", 0.0f, {{47.0f, 0.0f, 36.5f}}},
        {"yardPatrol",
         "Yard patrol",
         90.0f,
         {{27.0f, 0.0f, 36.0f}, {33.0f, 0.0f, 46.0f}, {38.0f, 0.0f, 46.0f}}},
        {"shedSentry", "Shed sentry", 270.0f, {{27.0f, 0.0f, 47.0f}}},
    };
    // Back streets: north-west behind the houses (z 26 to 40), south-east likewise.
    int index = 0;
    // s selects the corner: -1 gives negative x and positive z, and 1 the reverse. Four stretches
    // in each of two lanes make eight patrols a corner, street0 to street15 in all, and the post
    // added below takes the next number.
    for (const float s : {-1.0f, 1.0f})
    {
        for (int i = 0; i < 4; ++i)
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                // Each patrol covers 8 m and the next starts 10 m further out, so neighbours never
                // share ground. The first one, with s = -1, starts at x -14, z 28 and walks to x
                // -22. The yaw chosen below points along that first leg.
                const float x0 = s * (14.0f + 10.0f * static_cast<float>(i));
                const float z = -s * (28.0f + 8.0f * static_cast<float>(lane));
                posts.push_back({"street" + std::to_string(index),
                                 "Street patrol " + std::to_string(index),
                                 s > 0.0f ? 90.0f : 270.0f,
                                 {{x0, 0.0f, z}, {x0 + s * 8.0f, 0.0f, z}}});
                ++index;
            }
        }
    }
    // The seventeenth street patrol walks the far end of the east-west street's north side.
    posts.push_back({"street16", "Street patrol 16", 90.0f, {{40.0f, 0.0f, 7.0f}, {52.0f, 0.0f, 7.0f}}});
    return posts;
}

// Turns each post into two trees: its waypoints go under the routes node and the character under
// the guards node. The waypoints must not be children of the guard, or they would move along with
// him as he walks.
Json GuardNodes()
{
    Json guards = Json::array();
    Json routes = Json::array();
    for (const GuardPost& post : GuardPosts())
    {
        const std::string id = post.id;
        Json path = Json::array();
        Json points = Json::array();
        for (std::size_t i = 0; i < post.route.size(); ++i)
        {
            // For the yard patrol this gives yardPatrolWp0 to yardPatrolWp2. The path list holds
            // the ids and the points list the nodes, filled side by side so that the two keep the
            // same order.
            const std::string point = id + "Wp" + std::to_string(i);
            path.push_back(point);
            points.push_back(Json{{"name", "Waypoint " + std::to_string(i)},
                                  {"id", point},
                                  {"position", Vec(post.route[i].x, post.route[i].y, post.route[i].z)}});
        }
        routes.push_back(Json{{"name", post.name + " route"}, {"children", points}});
        // The masks are single bits shifted by a layer number. obstacleMask holds the obstacle
        // layer alone, so the door leaves, which are put on a layer of their own, are not part of
        // it.
        Json brain{{"KOPOS", id + "Kopos"},
                   {"KOPOS2", id + "Kopos2"},
                   {"lookRadius", 10.0f},
                   {"lookAngle", 90.0f},
                   {"targetMask", 1u << k_playerLayer},
                   {"obstacleMask", 1u << k_obstacleLayer},
                   {"ground", 1u << crossing::k_groundLayer},
                   {"shotParticle", id + "Flash"},
                   {"walkingPath", path}};
        // The guard stands on the first waypoint, so every route needs at least one point: front()
        // on an empty vector is undefined behaviour.
        const engine::Vec3& at = post.route.front();
        // The agent's radius and height repeat the capsule's 0.3 and 1.8 and have to follow any
        // change to them. KOPOS and KOPOS2 are half a metre behind and in front of the guard. They
        // are children, as are the hit box and the muzzle, and so turn and move with him.
        guards.push_back(
            Json{{"name", post.name},
                 {"id", id},
                 {"layer", k_enemyLayer},
                 {"position", Vec(at.x, at.y, at.z)},
                 {"rotation", Vec(0.0f, post.yaw, 0.0f)},
                 {"components", Json::array({Capsule(0.3f, 1.8f),
                                             Component("NavMeshAgent", {{"m_speed", 2.0f},
                                                                        {"m_acceleration", 8.0f},
                                                                        {"m_angularSpeed", 360.0f},
                                                                        {"m_stoppingDistance", 0.5f},
                                                                        {"m_radius", 0.3f},
                                                                        {"m_height", 1.8f}}),
                                             Component("Animator"), Component("Vesk_Ragdoll"),
                                             Component("Vesk_Health", {{"collider", id + "Box"}}),
                                             Component("Vesk_AIBrain", brain)})},
                 {"children",
                  Json::array(
                      {Json{{"name", "KOPOS"}, {"id", id + "Kopos"}, {"position", Vec(0.0f, 1.0f, -0.5f)}},
                       Json{{"name", "KOPOS2"}, {"id", id + "Kopos2"}, {"position", Vec(0.0f, 1.0f, 0.5f)}},
                       HitBox(id + "Box", id),
                       Json{{"name", "Muzzle"},
                            {"id", id + "Flash"},
                            {"position", Vec(0.2f, 1.3f, 0.5f)},
                            {"components",
                             Json::array({Component("ParticleSystem", {{"m_playOnAwake", false}})})}}})}});
    }
    // Two group nodes in an array, which MissionNodes appends one by one.
    return Json::array({Json{{"name", "Guard routes"}, {"children", routes}},
                        Json{{"name", "Guards"}, {"children", guards}}});
}

// The humanoid's joints as nodes under the character, in its bind pose: the animation drives
// them, and the controller reaches the spine, hands and feet by name.
Json BoneNodes()
{
    const OrvoBake::ProceduralSkeleton skeleton = OrvoBake::ProceduralSkeleton::Humanoid();
    std::vector<Json> nodes(skeleton.joints.size());
    for (std::size_t j = 0; j < skeleton.joints.size(); ++j)
    {
        const OrvoBake::ProceduralJoint& joint = skeleton.joints[j];
        nodes[j] =
            Json{{"name", joint.name}, {"position", Vec(joint.offset.x, joint.offset.y, joint.offset.z)}};
        // The player's Vesk_Controller finds its spine through this id. It depends on the joint's
        // exact name: if no joint is called Spine1, no node receives the id and the field names
        // nothing.
        if (joint.name == "Spine1")
        {
            nodes[j]["id"] = "playerSpine";
        }
    }
    // Children after their parents: fold the list up from its end.
    for (std::size_t j = skeleton.joints.size(); j-- > 1;)
    {
        // The walk goes from the last joint down to 1 and leaves out the root. It relies on every
        // parent standing before its children in the list: by the time a joint is moved into its
        // parent, its own children are already inside it. In the other order a joint would be
        // moved away before they could be attached.
        const int parent = skeleton.joints[j].parent;
        Json& children = nodes[static_cast<std::size_t>(parent)]["children"];
        // Asking for a missing key with [] creates it as null, so the first child to arrive turns
        // it into an array. Joints without children never get the key.
        if (children.is_null())
        {
            children = Json::array();
        }
        // The walk runs backwards, so inserting at the front restores the list's order: children 3
        // and then 2 end up as 2, 3.
        children.insert(children.begin(), std::move(nodes[j]));
    }
    // After the fold the root holds the whole tree. The skeleton needs at least one joint for this
    // element to exist.
    return nodes[0];
}

// The mission: HUD, game manager, camera rig, the player, the boss behind the key-card door,
// doors, guns, tools, the worker's folded outfit and the goal beyond the back gate.
Json MissionNodes()
{
    Json nodes = Json::array();
    // The ids given in this list are the ones that UIManager, Vesk_GameManager, Vesk_DisplayHelp
    // and the player's Vesk_Health name further down. Renaming an element here means changing
    // those fields as well.
    Json hudChildren = Json::array(
        {UIPanel("WinPanel", "winPanel"), UIPanel("LostPanel", "lostPanel"),
         Json{{"name", "BossMarker"},
              {"id", "marker"},
              {"components",
               Json::array({Component("Image"),
                            Component("BossIndicator",
                                      {{"indicator", "marker"}, {"boss", "boss"}, {"offset", 2.2f}})})}},
         // The objective banner slides in from the top when the level starts.
         Json{{"name", "Objective"},
              {"id", "objective"},
              {"components",
               Json::array({Component("Image", {{"m_anchoredPosition", Json::array({0.0f, 300.0f})},
                                                {"m_sizeDelta", Json::array({600.0f, 60.0f})}}),
                            Component("CanvasGroup", {{"m_alpha", 0.0f}}),
                            Component("ImageAnimator", {{"imageResource", "objective"},
                                                        {"desiredEdge", "TOP"},
                                                        {"distanceFromStart", 80.0f},
                                                        {"onEnabled", true}})})},
              {"children",
               Json::array({Json{{"name", "Text"}, {"components", Json::array({Component("Text")})}}})}},
         Json{{"name", "HealthBar"},
              {"id", "healthBar"},
              {"components", Json::array({Component("Slider", {{"m_maxValue", 100.0f}, {"m_value", 100.0f}}),
                                          Component("CanvasGroup", {{"m_alpha", 0.0f}})})}},
         Prompt("InteractPrompt", "interactPrompt"), Prompt("DisguisePrompt", "disguisePrompt"),
         Prompt("DragPrompt", "dragPrompt"), Prompt("KnockOutPrompt", "knockOutPrompt"),
         Prompt("PickUpPrompt", "pickUpPrompt"),
         Json{{"name", "Crosshair"}, {"id", "crosshair"}, {"active", false}},
         Json{
             {"name", "Wheel"},
             {"id", "wheel"},
             {"active", false},
             {"children",
              Json::array(
                  {Json{
                       {"name", "Slot0"}, {"id", "slot0"}, {"components", Json::array({Component("Image")})}},
                   Json{
                       {"name", "Slot1"}, {"id", "slot1"}, {"components", Json::array({Component("Image")})}},
                   Json{
                       {"name", "Slot2"}, {"id", "slot2"}, {"components", Json::array({Component("Image")})}},
                   Json{
                       {"name", "Item1"}, {"id", "item1"}, {"components", Json::array({Component("Image")})}},
                   Json{{"name", "Item2"},
                        {"id", "item2"},
                        {"components", Json::array({Component("Image")})}}})}}});
    nodes.push_back(
        Json{{"name", "HUD"},
             {"components",
              Json::array({Component("Canvas", {{"m_referenceResolution", Json::array({1280, 720})}})})},
             {"children", hudChildren}});
    nodes.push_back(Json{
        {"name", "UI"},
        {"id", "ui"},
        {"components",
         Json::array({Component("UIManager", {{"winPanel", "winPanel"}, {"lostPanel", "lostPanel"}})})}});
    // LocalPlayer and Mcamera name nodes that are added further down, so the links rest on the ids
    // and not on the order of the list. MobileInputKeys is added without fields, which leaves its
    // slot and sprite lists empty at the start; until something fills them, UpdateInventory
    // ignores every index.
    nodes.push_back(Json{
        {"name", "GameManager"},
        {"tag", "GlobalManager"},
        {"components", Json::array({Component("Vesk_GameManager", {{"LocalPlayer", "player"},
                                                                   {"Mcamera", "camera"},
                                                                   {"Crosshair", "crosshair"},
                                                                   {"WeaponUI",
                                                                    {{"NotSelected", {{"name", "frame"}}},
                                                                     {"Selected", {{"name", "frame-lit"}}},
                                                                     {"Wheel", "wheel"},
                                                                     {"Slot0", "slot0"},
                                                                     {"Slot1", "slot1"},
                                                                     {"Slot2", "slot2"},
                                                                     {"Item1", "item1"},
                                                                     {"Item2", "item2"}}}}),
                                    Component("Vesk_DisplayHelp", {{"Interact_Button", "interactPrompt"},
                                                                   {"Interact_Text", "interactPromptText"},
                                                                   {"Disguise_Button", "disguisePrompt"},
                                                                   {"Disguise_Text", "disguisePromptText"},
                                                                   {"DragBody_Button", "dragPrompt"},
                                                                   {"DragBody_Text", "dragPromptText"},
                                                                   {"KnockOut_Button", "knockOutPrompt"},
                                                                   {"KnockOut_Text", "knockOutPromptText"},
                                                                   {"PickUp_Button", "pickUpPrompt"},
                                                                   {"PickUp_Text", "pickUpPromptText"}}),
                                    Component("MobileInputKeys")})}});
    // The camera rig: rig -> pivot -> position -> shake -> main camera.
    nodes.push_back(Json{
        {"name", "CameraRig"},
        {"position", Vec(k_playerStart.x, k_playerStart.y, k_playerStart.z)},
        // The shoulder offsets are authored through the reposition sets; without them the rig
        // eases the camera onto the pivot, inside the player's head.
        {"components", Json::array({Component("Vesk_CameraRig", {{"autoTargetPlayer", true},
                                                                 {"wallLayers", 1u << k_obstacleLayer}}),
                                    Component("Vesk_CameraReposition", {{"Xdefault", 0.5f},
                                                                        {"Ydefault", 0.2f},
                                                                        {"Zdefault", -3.0f},
                                                                        {"Xaim", 0.4f},
                                                                        {"Yaim", 0.1f},
                                                                        {"Zaim", -1.2f}})})},
        {"children",
         Json::array({Json{
             {"name", "Pivot"},
             {"position", Vec(0.0f, 1.6f, 0.0f)},
             {"children",
              Json::array({Json{
                  {"name", "Position"},
                  {"position", Vec(0.5f, 0.2f, -3.0f)},
                  {"children",
                   Json::array({Json{
                       {"name", "Shake"},
                       {"children", Json::array({Json{
                                        {"name", "Main Camera"},
                                        {"id", "camera"},
                                        {"tag", "MainCamera"},
                                        {"components", Json::array({Component("Camera")})}}})}}})}}})}}})}});

    // The player, on the plaza.
    const std::uint32_t castLayers = (1u << 0) | (1u << crossing::k_groundLayer) | (1u << k_obstacleLayer) |
                                     (1u << k_hitBoxLayer) | (1u << k_itemLayer) |
                                     (1u << crossing::k_ragdollLayer);
    // The fields refer to the player itself or to its children by id, so the child list at the end
    // has to keep every id used here. OutfitID 0 is the first entry of Outfits, and Civilian is
    // accordingly the one clothing child not set inactive. Both guard outfits share the uniform
    // node. castLayers does not list the player, door or stroller layers.
    nodes.push_back(Json{
        {"name", "Player"},
        {"id", "player"},
        {"tag", "Player"},
        {"layer", k_playerLayer},
        {"position", Vec(k_playerStart.x, k_playerStart.y, k_playerStart.z)},
        {"rotation", Vec(0.0f, 45.0f, 0.0f)},
        {"components",
         Json::array({Component("AnimationComponent",
                                {{"m_applyRootMotion", true}, {"m_skeleton", k_stealthSkeleton}}),
                      Component("Animator", {{"m_controller", "controllers/player.json"}}),
                      Component("CapsuleController", {{"m_height", 1.76f},
                                                      {"m_radius", 0.25f},
                                                      {"m_stepOffset", 0.2f},
                                                      {"m_center", Vec(0.0f, 0.9f, 0.0f)}}),
                      Component("Vesk_CharacterHieght", {{"anim", "player"},
                                                         {"ControllerC", "player"},
                                                         {"ColliderCentre", Vec(0.0f, 0.9f, 0.0f)},
                                                         {"ColliderHieght", 1.76f}}),
                      Component("Vesk_Controller", {{"GetInput", true},
                                                    {"Mcamera", "camera"},
                                                    {"spine", "playerSpine"},
                                                    {"target", "playerTarget"},
                                                    {"ParkourDetector", "playerLow"},
                                                    {"ParkourDetectorTop", "playerTop"},
                                                    {"ParkourDetectorDense", "playerDense"},
                                                    {"ParkourDetectorStep", "playerStep"},
                                                    {"ParkourDetectorJump", "playerGround"},
                                                    {"prkrdtector", 0.6f},
                                                    {"gravity", 19.0f}}),
                      Component("Vesk_Health",
                                {{"health", 100.0f}, {"healthBar", "healthBar"}, {"collider", "playerBox"}}),
                      Component("Vesk_Inventory", {{"WeaponStorage", "holster"},
                                                   {"WeaponHandPos", "hand"},
                                                   {"RiflePosition", "back"},
                                                   {"AccessToolStorage", "toolBag"},
                                                   {"CastLayer", castLayers},
                                                   {"hitEffect", "effects/hit.json"},
                                                   {"missEffect", "effects/miss.json"},
                                                   {"BrickEffect", "effects/brick.json"},
                                                   {"MetalEffect", "effects/metal.json"},
                                                   {"woodEffect", "effects/wood.json"},
                                                   {"missEffectDestroyTime", 0.5f}}),
                      Component("Vesk_OutFit",
                                {{"OutfitID", 0},
                                 {"Outfits",
                                  Json::array({Json{{"OutFitName", "Civilian"}, {"OutFit", "civilian"}},
                                               Json{{"OutFitName", "Worker"}, {"OutFit", "worker"}},
                                               Json{{"OutFitName", "Guard A"}, {"OutFit", "uniform"}},
                                               Json{{"OutFitName", "Guard B"}, {"OutFit", "uniform"}}})}})})},
        {"children",
         Json::array(
             {Json{{"name", "ParkourDetector"}, {"id", "playerLow"}, {"position", Vec(0.0f, 0.9f, 0.2f)}},
              Json{{"name", "ParkourDetectorTop"}, {"id", "playerTop"}, {"position", Vec(0.0f, 1.9f, 0.2f)}},
              Json{{"name", "ParkourDetectorDense"},
                   {"id", "playerDense"},
                   {"position", Vec(0.0f, 1.35f, 1.3f)},
                   {"rotation", Vec(90.0f, 0.0f, 0.0f)}},
              Json{
                  {"name", "ParkourDetectorStep"}, {"id", "playerStep"}, {"position", Vec(0.0f, 0.2f, 0.2f)}},
              Json{{"name", "ParkourDetectorJump"},
                   {"id", "playerGround"},
                   {"position", Vec(0.0f, 0.5f, 0.0f)},
                   {"rotation", Vec(90.0f, 0.0f, 0.0f)}},
              Json{{"name", "Target"}, {"id", "playerTarget"}, {"position", Vec(0.0f, 1.4f, 0.0f)}},
              BoneNodes(), Json{{"name", "Hand"}, {"id", "hand"}, {"position", Vec(0.3f, 1.2f, 0.3f)}},
              Json{{"name", "Holster"}, {"id", "holster"}, {"position", Vec(0.2f, 0.9f, 0.0f)}},
              Json{{"name", "Back"}, {"id", "back"}, {"position", Vec(0.0f, 1.4f, -0.2f)}},
              Json{{"name", "ToolBag"}, {"id", "toolBag"}, {"position", Vec(-0.2f, 0.9f, 0.0f)}},
              HitBox("playerBox", "player"), Json{{"name", "Civilian"}, {"id", "civilian"}},
              Json{{"name", "Worker"}, {"id", "worker"}, {"active", false}},
              Json{{"name", "Uniform"}, {"id", "uniform"}, {"active", false}}})}});

    // The boss, in the room behind the key-card door.
    nodes.push_back(Json{
        {"name", "Boss"},
        {"id", "boss"},
        {"layer", k_enemyLayer},
        {"position", Vec(46.0f, 0.0f, 47.0f)},
        {"rotation", Vec(0.0f, 180.0f, 0.0f)},
        {"components",
         Json::array({Capsule(0.3f, 1.8f), Component("Animator"),
                      Component("Vesk_Health", {{"health", 100.0f}, {"collider", "bossBox"}}),
                      Component("enemy"), Component("Vesk_Ragdoll"),
                      // A brain that never acts: it only offers the boss for a takedown.
                      Component("Vesk_AIBrain",
                                {{"isIsAI", false}, {"KOPOS", "bossKopos"}, {"KOPOS2", "bossKopos2"}})})},
        {"children",
         Json::array({Json{{"name", "KOPOS"}, {"id", "bossKopos"}, {"position", Vec(0.0f, 1.0f, -0.5f)}},
                      Json{{"name", "KOPOS2"}, {"id", "bossKopos2"}, {"position", Vec(0.0f, 1.0f, 0.5f)}},
                      HitBox("bossBox", "boss")})}});

    // Doors: the warehouse's front (unlocked) and back (key), the boss's room (key card), the
    // shed (only the lock pick opens it).
    nodes.push_back(Json{
        {"name", "Doors"},
        {"children", Json::array({Door("doorWarehouse", "Warehouse door", 21.0f, 18.15f, true, false),
                                  Door("doorWarehouseBack", "Warehouse back door", 17.0f, 29.85f, true, true),
                                  Door("doorBoss", "Boss room door", 47.0f, 40.0f, true, true),
                                  Door("doorShed", "Shed door", 22.85f, 44.0f, false, true)})}});
    // The places set the order of play. The key card and the pistol lie in the warehouse, whose
    // front door is unlocked. The rifle and the back-door key lie in the locked shed, so the lock
    // pick by the container in the yard has to come first. Moving an item can therefore put it
    // behind the door it opens.
    nodes.push_back(Json{
        {"name", "Items"},
        {"children",
         Json::array(
             {Gun("pistol", "Pistol", 0, {24.0f, 0.1f, 26.0f}, 20.0f, 6),
              Gun("rifle", "Rifle", 1, {16.0f, 0.1f, 48.0f}, 35.0f, 10),
              Tool("keyCard", "Key Card", "KeyCard", {20.0f, 0.05f, 22.0f}, Json::array({"doorBoss"}), false),
              Tool("lockPick", "Lock Pick", "LockPick", {42.0f, 0.05f, 13.0f}, Json::array(), true),
              Tool("key", "Key", "Key", {18.0f, 0.05f, 46.0f}, Json::array({"doorWarehouseBack"}),
                   false)})}});
    // The two groups go in one at a time, since pushing the returned array itself would nest an
    // array among the nodes.
    for (Json& node : GuardNodes())
    {
        nodes.push_back(std::move(node));
    }
    // Lies inside the warehouse, which spans x 14 to 28 and z 18 to 30. DisguiseID 1 is the
    // position of Worker in the player's Outfits list, so reordering that list changes what is
    // picked up here.
    nodes.push_back(Json{
        {"name", "Folded workwear"},
        {"layer", crossing::k_volumeLayer},
        {"position", Vec(26.0f, 0.0f, 20.0f)},
        {"components",
         Json::array({Component("BoxCollider", {{"m_isTrigger", true}, {"m_size", Vec(2.0f, 2.0f, 2.0f)}}),
                      Component("Vesk_Disguise", {{"DisguiseID", 1}})})}});
    // The back gate is centred 30 m along the perimeter's east wall, at z 40, and the wall's outer
    // face is at x 56. The volume covers x 57 to 60 and z 38 to 42: it begins 1 m beyond the wall
    // and is wider than the 3 m gate, so walking straight out leads into it.
    nodes.push_back(
        Json{{"name", "Goal"},
             {"layer", crossing::k_volumeLayer},
             {"position", Vec(58.5f, 0.0f, 40.0f)},
             {"components", Json::array({Component("BoxCollider", {{"m_isTrigger", true},
                                                                   {"m_size", Vec(3.0f, 3.0f, 4.0f)},
                                                                   {"m_center", Vec(0.0f, 1.5f, 0.0f)}}),
                                         Component("Quests", {{"boss", "boss"}})})}});
    return nodes;
}
}  // namespace

// Takes over the crossing's rules and then switches off further pairs. The crossing goes first so
// that the pairs set here have the last word. The layers are the same constants that the node
// builders write into the level.
void ConfigureCityPhysics(engine::PhysicsWorld& a_physics)
{
    crossing::ConfigureCrossingPhysics(a_physics);
    // A character's hit boxes are its children: its own capsule must not push itself out of them.
    a_physics.SetLayerCollision(k_playerLayer, k_hitBoxLayer, false);
    // Strollers pass through one another, through the crossing's pedestrians and through ragdolls,
    // so they cannot block each other on the plaza. Other pairs keep what the crossing has set.
    a_physics.SetLayerCollision(k_strollerLayer, k_strollerLayer, false);
    a_physics.SetLayerCollision(k_strollerLayer, crossing::k_pedestrianLayer, false);
    a_physics.SetLayerCollision(k_strollerLayer, crossing::k_ragdollLayer, false);
}

// Builds on the crossing's finished text and not on its nodes, so the two levels share only the
// scene format and the names and layers used here. The options are passed on to the traffic; the
// city's own places and characters do not depend on them.
std::string BuildCityLevel(const CityOptions& a_options)
{
    crossing::CrossingOptions traffic;
    traffic.kind = crossing::ECrossingKind::Standard;
    traffic.traffic = true;
    traffic.cars = a_options.cars;
    traffic.pedestrians = a_options.pedestrians;
    traffic.seed = a_options.seed;
    // Json::parse throws on malformed text, and nothing here catches it, so such an error reaches
    // the caller.
    Json scene = Json::parse(crossing::BuildCrossingScene(traffic));
    // The crossing's ground is larger than the city; the navigation mesh is built over all of it.
    for (Json& node : scene["nodes"])
    {
        // The ground is found by its name alone. Without a node of that name the loop changes no
        // size and reports nothing.
        if (node["name"] == "Ground")
        {
            // m_size is a full extent and k_groundHalf runs from the middle to the edge, hence the
            // doubling. Every component of the node gets the same size, whatever its type.
            const float side = 2.0f * k_groundHalf;
            for (Json& component : node["components"])
            {
                component["fields"]["m_size"] = Vec(side, 1.0f, side);
            }
        }
    }
    // JSON object keys are strings, so the layer number is converted. A number that the crossing
    // already names would lose its old name here, so the city's layers have to differ from the
    // crossing's.
    scene["layers"][std::to_string(k_obstacleLayer)] = "Obstacle";
    scene["layers"][std::to_string(k_playerLayer)] = "Player";
    scene["layers"][std::to_string(k_enemyLayer)] = "Enemy";
    scene["layers"][std::to_string(k_hitBoxLayer)] = "HitBox";
    scene["layers"][std::to_string(k_itemLayer)] = "Item";
    scene["layers"][std::to_string(k_strollerLayer)] = "Stroller";
    scene["layers"][std::to_string(k_doorLayer)] = "Door";

    // Taken only after the layer names are in. ordered_json keeps an object's entries in a vector,
    // so adding a key to scene later could move them and leave this reference dangling.
    Json& nodes = scene["nodes"];
    nodes.push_back(
        Json{{"name", "Render settings"},
             {"components", Json::array({Component("ShadowDistance", {{"shadowDistance", 80.0f}})})}});
    // MissionNodes returns an array of top-level nodes, which are moved over singly. The four
    // builders below each return one group node and are pushed as they are.
    for (Json& node : MissionNodes())
    {
        nodes.push_back(std::move(node));
    }
    nodes.push_back(CompoundNodes());
    nodes.push_back(PlazaNodes());
    nodes.push_back(HouseNodes());
    nodes.push_back(LampNodes());
    // ordered_json writes keys in the order they were added, not sorted, so the text follows the
    // builders above and two builds can be compared line by line.
    return scene.dump(2) + "\n";
}

}  // namespace city
