/*
 * Builds the JSON text of a crossing scene: a controller node and a group of signal heads, each
 * head carrying its lamps as children. BuildCrossingScene chooses the heads and controller fields
 * from the kind, and the helpers above it make the pieces. Nodes refer to each other by id
 * strings: a head's fields name its lamps, and the controller's light lists name the heads, so an
 * id changed in one place must change in the other. The ordered JSON type keeps keys in insertion
 * order.
 */
#include "apps/crossing/CrossingScene.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace crossing
{
namespace
{
using Json = nlohmann::ordered_json;

Json Vec(float a_x, float a_y, float a_z) { return Json::array({a_x, a_y, a_z}); }

Json Texture(const std::string& a_name, float a_r, float a_g, float a_b)
{
    // nlohmann::json turns a braced list of pairs that each start with a string into an object;
    // Json::array keeps the colour a plain list.
    return Json{{"name", a_name}, {"color", Json::array({a_r, a_g, a_b})}};
}

// A lamp: a small sphere whose slot 0 is the housing and slot 1 the lens.
Json Lamp(const std::string& a_id, const std::string& a_name, float a_height)
{
    // The lens gets a name but no colour, unlike the housing. For the lamp named Red it is
    // RedLens.
    Json lens{{"name", a_name + "Lens"}};
    Json housing{{"name", "Housing"}, {"colors", {{"_Color", Json::array({0.1, 0.1, 0.1})}}}};
    Json renderer{{"type", "Renderer"},
                  {"fields", {{"m_mesh", "Sphere"}, {"m_size", Vec(0.2f, 0.2f, 0.2f)},
                              {"m_materials", Json::array({housing, lens})}}}};
    return Json{{"name", a_name}, {"id", a_id}, {"position", Vec(0.0f, a_height, 0.0f)},
                {"components", Json::array({renderer})}};
}

Json CarHead(const std::string& a_id, float a_x, float a_z, float a_yaw)
{
    // The msh fields hold the ids of the lamps created as children below, so carN refers to
    // carN-green, carN-red and so on. The suffixes here and in the Lamp calls must stay the same.
    Json fields{{"greenG", Texture("GreenGlow", 0, 1, 0)},   {"redG", Texture("RedGlow", 1, 0, 0)},
                {"yellowG", Texture("YellowGlow", 1, 1, 0)}, {"arrowG", Texture("ArrowGlow", 0, 1, 0)},
                {"mshG", a_id + "-green"},                   {"mshR", a_id + "-red"},
                {"mshY", a_id + "-yellow"},                  {"mshA", a_id + "-arrow"}};
    return Json{{"name", a_id},
                {"id", a_id},
                {"position", Vec(a_x, 0.0f, a_z)},
                {"rotation", Vec(0.0f, a_yaw, 0.0f)},
                {"components", Json::array({Json{{"type", "ViewCarSemaphore"}, {"fields", fields}}})},
                {"children", Json::array({Lamp(a_id + "-red", "Red", 3.0f), Lamp(a_id + "-yellow", "Yellow", 2.7f),
                                          Lamp(a_id + "-green", "Green", 2.4f),
                                          Lamp(a_id + "-arrow", "Arrow", 2.1f)})}};
}

Json PeopleHead(const std::string& a_id, float a_x, float a_z, float a_yaw)
{
    // The same id pairing as in CarHead, but with just a red and a green lamp, so there are no
    // yellow or arrow fields.
    Json fields{{"greenG", Texture("WalkGlow", 0, 1, 0)},
                {"redG", Texture("StandGlow", 1, 0, 0)},
                {"mshG", a_id + "-green"},
                {"mshR", a_id + "-red"}};
    return Json{{"name", a_id},
                {"id", a_id},
                {"position", Vec(a_x, 0.0f, a_z)},
                {"rotation", Vec(0.0f, a_yaw, 0.0f)},
                {"components", Json::array({Json{{"type", "ViewPeopleSemaphore"}, {"fields", fields}}})},
                {"children", Json::array({Lamp(a_id + "-red", "Red", 2.4f), Lamp(a_id + "-green", "Green", 2.1f)})}};
}

const char* ControllerType(ECrossingKind a_kind)
{
    // Without a default case, compilers can warn when a new kind is not handled. A value outside
    // the enumeration falls through to the empty string.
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

// The names are spelled out because they do not follow the enumerators exactly: TogetherArrow
// becomes crossing-arrow. They carry no extension, and an unknown value gives an empty string.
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
    // Tested against OneWay alone, so a newly added kind would be built with two roads unless this
    // line changes.
    const bool twoRoads = a_options.kind != ECrossingKind::OneWay;
    const CrossingTimings& t = a_options.timings;

    // Heads stand at the far right corner of each approach, facing the approaching traffic.
    Json heads = Json::array({CarHead("carN", -5.0f, 8.5f, 180.0f), CarHead("carS", 5.0f, -8.5f, 0.0f)});
    if (twoRoads)
    {
        // The second road's car heads are the first pair turned a quarter: (x, z) becomes (z, -x)
        // and the yaw grows by 90, so carN at (-5, 8.5) facing 180 gives carE at (8.5, 5) facing
        // 270.
        heads.push_back(CarHead("carE", 8.5f, 5.0f, 270.0f));
        heads.push_back(CarHead("carW", -8.5f, -5.0f, 90.0f));
        heads.push_back(PeopleHead("pplN", 5.0f, 4.8f, 270.0f));
        heads.push_back(PeopleHead("pplS", -5.0f, -4.8f, 90.0f));
    }
    // These two people heads exist for every kind, which makes four heads in a one-way scene and
    // eight otherwise.
    heads.push_back(PeopleHead("pplE", 4.8f, -5.0f, 0.0f));
    heads.push_back(PeopleHead("pplW", -4.8f, 5.0f, 180.0f));
    Json signals{{"name", "Signals"}, {"children", heads}};

    // Must list the same people heads as were added above, or the controller would name an id that
    // has no node.
    Json people = twoRoads ? Json::array({"pplN", "pplS", "pplE", "pplW"}) : Json::array({"pplE", "pplW"});
    // The inner list of car ids becomes an array and not an object, because its elements are plain
    // strings and not pairs.
    Json fields{{"greenTime", t.greenTime},   {"yellowTime", t.yellowTime},       {"redTime", t.redTime},
                {"peopleTime", t.peopleTime}, {"flickRate", t.flickRate},         {"maxFlickCount", t.maxFlickCount},
                {"allPeopleLights", people},  {"firstWayCarLights", {"carN", "carS"}}};
    if (twoRoads)
    {
        // These keys are left out entirely for a one-way crossing, not written as zero or empty.
        // Standard gets arrowTime as well, not just TogetherArrow.
        fields["secondWayCarLights"] = Json::array({"carE", "carW"});
        fields["arrowTime"] = t.arrowTime;
        fields["blockFirstWay"] = a_options.blockFirstWay;
    }
    Json controller{{"name", "Controller"},
                    {"id", "controller"},
                    {"components", Json::array({Json{{"type", ControllerType(a_options.kind)}, {"fields", fields}}})}};

    Json nodes = Json::array();
    // Only the order of the two top-level nodes changes; their contents and the ids that link them
    // are the same either way.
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
    Json scene{{"nodes", nodes}};
    // Indents by two spaces and ends the text with a newline, which dump does not add itself.
    return scene.dump(2) + "\n";
}

}  // namespace crossing
