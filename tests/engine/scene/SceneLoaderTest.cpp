// Scene files: authored fields, references, assets, creation order and every kind of error.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/World.h"

namespace scenetest
{
// Loads JSON scenes into a World and checks the nodes, component fields, references and assets
// that result, or the exact error line when a scene is broken. The probe components describe their
// fields by name, the fixture registers them together with an asset loader, and each test then
// passes scene text or files to the world. Static counters and a static hook log are shared by the
// tests, because the loader creates the components itself and a test cannot hand them anything.
// The fixture resets these before each test, so registration and reset must come before any load.
enum class EMode
{
    Blend,
    // The gap makes the value differ from the position in the name table: None is the second
    // entry, yet an integer in a scene must be 5 to select it.
    None = 5,
};
}  // namespace scenetest

// A specialization has to be declared in a namespace that encloses the template, so scenetest is
// closed before this and reopened after it. It must also come before the first use of the enum as
// a field type.
template <>
struct engine::EnumNames<scenetest::EMode>
{
    // Appears in the error text for an unknown name, as in "'Fast' is not a value of EMode".
    static constexpr std::string_view k_typeName = "EMode";
    // The order of the pairs is visible to users: the error for an unknown name lists them as
    // "(Blend, None)".
    static constexpr std::pair<std::string_view, scenetest::EMode> k_values[] = {
        {"Blend", scenetest::EMode::Blend}, {"None", scenetest::EMode::None}};
};

namespace scenetest
{
namespace
{

// Holds just the file name, so the loader below can build one without reading a disk file and a
// test can still tell which path was asked for.
struct TextAsset
{
    std::string file;
};
// Counts loader runs that produced an asset. A cached path leaves it alone, and so does a failed
// load, which returns before the increment.
int s_assetLoads = 0;

// Does not derive from Component, yet two otherwise unrelated components implement it. A handle to
// it can therefore be filled only by finding a component on the node that also has this base.
class IThing
{
public:
    virtual ~IThing() = default;
};

// A record nested inside a component field, both singly and in an array. It describes its own
// fields, so an error inside it names the outer field first and then the inner one.
struct Waypoint
{
    engine::Handle<engine::Node> m_point;
    // An array item that leaves this key out keeps 2, which the first waypoint of the big scene
    // relies on.
    float m_wait = 2.0f;

    static void DescribeFields(engine::RecordFields<Waypoint>& a_fields)
    {
        a_fields.Add("m_point", &Waypoint::m_point);
        a_fields.Add("m_wait", &Waypoint::m_wait);
    }
};

// Carries one member for each kind of field the loader is tested with. Most defaults differ from
// zero or empty, so a test can tell a field that was left alone from one that was reset.
class FieldsProbe : public engine::Component, public IThing
{
public:
    float m_speed = 1.5f;
    int m_count = 3;
    bool m_flag = false;
    std::string m_text = "default";
    engine::Vec2 m_v2{4.0f, 5.0f};
    engine::Vec3 m_v3{1.0f, 2.0f, 3.0f};
    engine::Quat m_q;
    EMode m_mode = EMode::Blend;
    // Unsigned on purpose for the range checks: 4294967295 must be accepted whole, while -1 must
    // be refused instead of wrapping round to the same bits.
    std::uint32_t m_mask = 1;
    // Starts with one element to show that a loaded array replaces the default: [1, 2.5] has to
    // give two items, not three.
    std::vector<float> m_list{9.0f};
    std::vector<EMode> m_modes;
    engine::Handle<engine::Node> m_target;
    engine::Handle<IThing> m_thing;
    engine::Handle<FieldsProbe> m_typed;
    std::shared_ptr<TextAsset> m_asset;
    Waypoint m_home;
    std::vector<Waypoint> m_waypoints;

    // Raised in OnCreate, so it stays at 0 when a broken scene is refused before any hook has run.
    static inline int s_created = 0;

    // The string is the key a scene file must use, and the member pointer says where its value
    // goes. A key that is not added here is reported as an unknown field.
    static void DescribeFields(engine::FieldList& a_fields)
    {
        a_fields.Add("m_speed", &FieldsProbe::m_speed);
        a_fields.Add("m_count", &FieldsProbe::m_count);
        a_fields.Add("m_flag", &FieldsProbe::m_flag);
        a_fields.Add("m_text", &FieldsProbe::m_text);
        a_fields.Add("m_v2", &FieldsProbe::m_v2);
        a_fields.Add("m_v3", &FieldsProbe::m_v3);
        a_fields.Add("m_q", &FieldsProbe::m_q);
        a_fields.Add("m_mode", &FieldsProbe::m_mode);
        a_fields.Add("m_mask", &FieldsProbe::m_mask);
        a_fields.Add("m_list", &FieldsProbe::m_list);
        a_fields.Add("m_modes", &FieldsProbe::m_modes);
        a_fields.Add("m_target", &FieldsProbe::m_target);
        a_fields.Add("m_thing", &FieldsProbe::m_thing);
        a_fields.Add("m_typed", &FieldsProbe::m_typed);
        a_fields.Add("m_asset", &FieldsProbe::m_asset);
        a_fields.Add("m_home", &FieldsProbe::m_home);
        a_fields.Add("m_waypoints", &FieldsProbe::m_waypoints);
    }
    void OnCreate() override { ++s_created; }
};

// A second implementer of IThing, so a reference can fail on the component name alone: node 'A'
// may hold a FieldsProbe, which is an IThing, and still have no 'OtherThing'.
class OtherThing : public engine::Component, public IThing
{
};

// Logs its hooks and, on creation, how many of its kind the scene already holds.
class OrderProbe : public engine::Component
{
public:
    // One list for all instances, so the entries show the order of hooks across components and not
    // just within one.
    static inline std::vector<std::string> s_log;
    std::string m_name;
    static void DescribeFields(engine::FieldList& a_fields) { a_fields.Add("m_name", &OrderProbe::m_name); }
    void OnCreate() override
    {
        // The name is already in the entry, so fields must be filled before OnCreate runs. The
        // count is taken inside the hook: a 2 from the first component means the second one
        // existed before any hook was called.
        s_log.push_back(m_name + ".OnCreate sees " +
                        std::to_string(GetWorld().FindAll<OrderProbe>(true).size()));
    }
    void OnEnable() override { s_log.push_back(m_name + ".OnEnable"); }
};

// Called before each test, so the same names and the same loader are registered again and again
// within one run.
void RegisterTypes()
{
    engine::ComponentRegistry::Register<FieldsProbe>("FieldsProbe");
    engine::ComponentRegistry::Register<OtherThing>("OtherThing");
    engine::ComponentRegistry::Register<OrderProbe>("OrderProbe");
    // The loader reports failure by returning null and filling a_error. That text becomes the tail
    // of the logged line, after "cannot load asset 'missing.txt': ".
    engine::AssetRegistry::RegisterLoader<TextAsset>(
        [](const std::filesystem::path& a_path, std::string& a_error) -> std::shared_ptr<TextAsset>
        {
            // Looks at the last path part only, so the result does not depend on any directory put
            // in front of it.
            if (a_path.filename() == "missing.txt")
            {
                a_error = "file not found";
                return nullptr;
            }
            ++s_assetLoads;
            return std::make_shared<TextAsset>(TextAsset{a_path.filename().string()});
        });
}

class SceneFile : public ::testing::Test
{
protected:
    // The counters and the log are static and outlive a test, whereas the world is a member and is
    // new for each one.
    void SetUp() override
    {
        RegisterTypes();
        FieldsProbe::s_created = 0;
        OrderProbe::s_log.clear();
        s_assetLoads = 0;
    }
    engine::World world;
};

TEST_F(SceneFile, SetsEveryKindOfFieldAndKeepsDefaultsForAbsentOnes)
{
    // The first probe sets every described field and the second sets only three, which leaves the
    // rest to show their defaults. "A/B" is used by A's components before B appears in the text,
    // so references can be resolved only once the whole tree is known.
    const char* scene = R"({
      "layers": {"9": "Obstacle"},
      "nodes": [
        {"name": "A", "id": "a", "tag": "Player", "layer": 9, "position": [1, 2, 3], "rotation": [0, 90, 0],
         "scale": {"x": 2, "y": 2, "z": 2},
         "components": [
           {"type": "FieldsProbe", "fields": {
              "m_speed": 2, "m_count": -4, "m_flag": true, "m_text": "hi", "m_v2": {"x": 0.5, "y": -1},
              "m_v3": [7, 8, 9], "m_q": [0, 0, 0.7071068, 0.7071068], "m_mode": "None", "m_mask": 4294967295,
              "m_list": [1, 2.5], "m_modes": ["None", 0, 5], "m_target": "A/B", "m_thing": "A/B",
              "m_typed": {"node": "a", "type": "FieldsProbe"}, "m_asset": "data/text.txt",
              "m_home": {"m_wait": 0.5}, "m_waypoints": [{"m_point": "A/B"}, {"m_point": "a", "m_wait": 1}]}},
           {"type": "FieldsProbe", "enabled": false, "fields": {"m_asset": "data/../data/text.txt", "m_q": {"euler": [0, -90, 0]},
                                                                "m_thing": {"node": "A/B", "type": "OtherThing"}}}
         ],
         "children": [
           {"name": "B", "active": false, "components": [{"type": "OtherThing"}]}
         ]}
      ]})";
    engine::LogCapture capture;
    // The text after << is evaluated only if the load fails, so front() is not called on the empty
    // list of a successful load.
    ASSERT_TRUE(world.LoadSceneFromText(scene, "t.json")) << capture.Texts(engine::LogLevel::Error).front();
    // Counts every level, so a warning would fail the test as well.
    EXPECT_EQ(capture.Count(), 0u);

    engine::Node* a = world.FindWithTag("Player");
    ASSERT_NE(a, nullptr);
    engine::Node* b = a->FindChild("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Layer(), 9);
    EXPECT_EQ(world.LayerName(9), "Obstacle");
    EXPECT_EQ(a->LocalPosition(), (engine::Vec3{1.0f, 2.0f, 3.0f}));
    // Three numbers are Euler angles in degrees. The comparison is approximate because the angle
    // passes through a quaternion and back.
    EXPECT_NEAR(a->Yaw(), 90.0f, 1e-3f);
    EXPECT_EQ(a->LocalScale(), (engine::Vec3{2.0f, 2.0f, 2.0f}));
    EXPECT_FALSE(b->ActiveSelf());

    const auto probes = a->GetComponents<FieldsProbe>();
    ASSERT_EQ(probes.size(), 2u);
    const FieldsProbe& p = *probes[0];
    EXPECT_EQ(p.m_speed, 2.0f);
    EXPECT_EQ(p.m_count, -4);
    EXPECT_TRUE(p.m_flag);
    EXPECT_EQ(p.m_text, "hi");
    EXPECT_EQ(p.m_v2, (engine::Vec2{0.5f, -1.0f}));
    EXPECT_EQ(p.m_v3, (engine::Vec3{7.0f, 8.0f, 9.0f}));
    // Four numbers are taken as x, y, z, w, so the third one lands in z.
    EXPECT_NEAR(p.m_q.z, 0.7071068f, 1e-6f);
    EXPECT_EQ(p.m_mode, EMode::None);
    EXPECT_EQ(p.m_mask, 0xffffffffu);
    EXPECT_EQ(p.m_list, (std::vector<float>{1.0f, 2.5f}));
    // Names and integers may be mixed in one array: "None" is matched by name, 0 is the value of
    // Blend and 5 the value of None.
    EXPECT_EQ(p.m_modes, (std::vector<EMode>{EMode::None, EMode::Blend, EMode::None}));
    EXPECT_EQ(p.m_target.Get(), b);
    // The scene names only the node, and the component is found by the field's type. The cast
    // turns the OtherThing pointer into its IThing base, which is the type the handle returns.
    EXPECT_EQ(p.m_thing.Get(), dynamic_cast<IThing*>(b->GetComponent<OtherThing>()));
    // Refers to the node by its id instead of its path, and to the component that holds the field.
    // Node A has two FieldsProbes, and the first one is chosen.
    EXPECT_EQ(p.m_typed.Get(), &p);
    ASSERT_TRUE(p.m_asset);
    EXPECT_EQ(p.m_asset->file, "text.txt");
    EXPECT_EQ(p.m_home.m_wait, 0.5f);
    // The scene gave m_home just a wait time, so its handle stays empty. Absent keys are left
    // alone inside records too.
    EXPECT_FALSE(p.m_home.m_point);
    ASSERT_EQ(p.m_waypoints.size(), 2u);
    EXPECT_EQ(p.m_waypoints[0].m_point.Get(), b);
    EXPECT_EQ(p.m_waypoints[0].m_wait, 2.0f);
    EXPECT_EQ(p.m_waypoints[1].m_point.Get(), a);
    EXPECT_EQ(p.m_waypoints[1].m_wait, 1.0f);

    const FieldsProbe& q = *probes[1];
    EXPECT_FALSE(q.IsEnabledSelf());
    // The object form {"euler": ...} is accepted for a quaternion field. Yaw reports -90 as 270,
    // which is the same turn plus 360.
    EXPECT_NEAR(q.m_q.Yaw(), 270.0f, 1e-3f);
    EXPECT_EQ(q.m_speed, 1.5f);
    EXPECT_EQ(q.m_text, "default");
    EXPECT_EQ(q.m_v3, (engine::Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(q.m_list, std::vector<float>{9.0f});
    EXPECT_FALSE(q.m_target);
    // One asset per path, whatever way the path is spelled.
    EXPECT_EQ(q.m_asset, p.m_asset);
    // "data/text.txt" and "data/../data/text.txt" reduce to one path, so the loader ran for the
    // first and the second took the cached asset.
    EXPECT_EQ(s_assetLoads, 1);
    // The second probe is disabled in the scene but still gets OnCreate.
    EXPECT_EQ(FieldsProbe::s_created, 2);
}

TEST_F(SceneFile, CreatesEverythingBeforeEnablingAnything)
{
    const char* scene = R"({"nodes": [
        {"name": "A", "components": [{"type": "OrderProbe", "fields": {"m_name": "a"}}]},
        {"name": "B", "components": [{"type": "OrderProbe", "fields": {"m_name": "b"}}]}]})";
    ASSERT_TRUE(world.LoadSceneFromText(scene, "t.json"));
    // Handling one node at a time would give "a.OnCreate sees 1" and put a.OnEnable ahead of b's
    // creation. The expected list allows neither.
    EXPECT_EQ(OrderProbe::s_log, (std::vector<std::string>{"a.OnCreate sees 2", "b.OnCreate sees 2",
                                                           "a.OnEnable", "b.OnEnable"}));
}

// Plain pointers are enough because each row points at string literals, which live as long as the
// program. The name becomes part of a test name, so it must be unique and use only letters, digits
// and underscores.
struct ErrorCase
{
    const char* name;
    const char* json;
    const char* message;
};

// Joins the fixture, with its registration and reset, to the parameter interface, so each row of
// the table runs against a new world.
class SceneFileErrors : public SceneFile, public ::testing::WithParamInterface<ErrorCase>
{
};

// A valid scene is loaded first; a broken one must leave it exactly as it was.
TEST_P(SceneFileErrors, LogOneLineAndChangeNothing)
{
    ASSERT_TRUE(world.LoadSceneFromText(
        R"({"nodes": [{"name": "Existing", "components": [{"type": "FieldsProbe"}]}]})", "before.json"));
    // Loading the first scene raised the count to 1. It is cleared here so that the check below
    // sees only what the broken scene creates.
    FieldsProbe::s_created = 0;
    engine::LogCapture capture;
    EXPECT_FALSE(world.LoadSceneFromText(GetParam().json, "t.json"));
    // Compares the whole list, so a second error would fail the test even if the first line were
    // right. The total count below also rules out other levels.
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(world.NodeCount(), 1u);
    ASSERT_NE(world.FindByName("Existing"), nullptr);
    // Matters most for LaterNodeBroken, where a valid FieldsProbe comes before the faulty node:
    // its OnCreate must not run either.
    EXPECT_EQ(FieldsProbe::s_created, 0);
    EXPECT_EQ(world.LayerName(9), "");
}

const ErrorCase k_errors[] = {
    {"Malformed", "{\"nodes\": [\n  {\"name\": \"A\",}\n]}",
     "Scene 't.json': not valid JSON at line 2, column 16"},
    {"TopNotObject", "[]", "Scene 't.json': the top level must be an object, got array"},
    {"UnknownTopKey", R"({"nodes": [], "nodez": 1})", "Scene 't.json': unknown key 'nodez'"},
    {"NodesMissing", R"({"layers": {}})", "Scene 't.json': 'nodes' must be an array"},
    {"BadLayerIndex", R"({"layers": {"32": "X"}, "nodes": []})",
     "Scene 't.json': layer index '32' is not in 0..31"},
    {"NodeWithoutName", R"({"nodes": [{"tag": "x"}]})", "Scene 't.json': a root node has no \"name\" string"},
    {"ChildWithoutName", R"({"nodes": [{"name": "A", "children": [{}]}]})",
     "Scene 't.json': a child of node 'A' has no \"name\" string"},
    {"UnknownNodeKey", R"({"nodes": [{"name": "A", "posiiton": [0, 0, 0]}]})",
     "Scene 't.json': node 'A': unknown key 'posiiton'"},
    {"LayerOutOfRange", R"({"nodes": [{"name": "A", "layer": 40}]})",
     "Scene 't.json': node 'A': \"layer\": layer 40 is not in 0..31"},
    {"ShortPosition", R"({"nodes": [{"name": "A", "position": [1, 2]}]})",
     "Scene 't.json': node 'A': \"position\": expected an array of 3 numbers or an object {\"x\", \"y\", "
     "\"z\"}, got "
     "an array of 2"},
    {"PositionBeyondFloat", R"({"nodes": [{"name": "A", "position": [1e39, 0, 0]}]})",
     "Scene 't.json': node 'A': \"position\": item 0: number 1e+39 does not fit a float"},
    {"DuplicateId", R"({"nodes": [{"name": "A", "id": "a"}, {"name": "B", "id": "a"}]})",
     "Scene 't.json': node 'B': id 'a' is used twice"},
    {"UnknownComponent",
     R"({"nodes": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
     "Scene 't.json': node 'A/B': unknown component type 'Nope'"},
    {"EnabledNotBool", R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "enabled": 1}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe': \"enabled\": expected bool, got integer"},
    {"UnknownField",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_sped": 1}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe': unknown field 'm_sped'"},
    {"WrongType",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_speed": "fast"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_speed': expected number, got string"},
    {"FloatFieldBeyondFloat",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_speed": -1e39}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_speed': number -1e+39 does not fit a "
     "float"},
    {"VectorMemberBeyondFloat",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_v2": {"x": 0, "y": 1e39}}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_v2': \"y\": number 1e+39 does not fit a "
     "float"},
    {"FloatForInt",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_count": 1.5}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_count': expected integer, got number"},
    {"NegativeMask",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_mask": -1}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_mask': integer -1 out of range"},
    {"UnknownEnumName",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_mode": "Fast"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_mode': 'Fast' is not a value of EMode "
     "(Blend, None)"},
    {"BadArrayItem",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_list": [1, "x"]}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_list': item 1: expected number, got "
     "string"},
    {"DanglingNode",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_target": "Ghost"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_target': no node 'Ghost' in the scene"},
    {"AmbiguousPath",
     R"({"nodes": [{"name": "Twin"}, {"name": "Twin"},
                   {"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_target": "Twin"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_target': node path 'Twin' is ambiguous"},
    {"NoComponentOfType",
     R"({"nodes": [{"name": "B"}, {"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_thing": "B"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_thing': node 'B' has no component of the "
     "field's "
     "type"},
    {"NoComponentNamed",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe",
                                                 "fields": {"m_thing": {"node": "A", "type": "OtherThing"}}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_thing': node 'A' has no component "
     "'OtherThing' "
     "of the field's type"},
    {"MissingAsset",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_asset": "missing.txt"}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_asset': cannot load asset 'missing.txt': "
     "file not "
     "found"},
    {"BadRecordItem",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe",
                                                 "fields": {"m_waypoints": [{}, {"m_point": "X"}]}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_waypoints': item 1: field 'm_point': no "
     "node 'X' "
     "in the scene"},
    {"UnknownRecordField",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe", "fields": {"m_home": {"m_wiat": 1}}}]}]})",
     "Scene 't.json': node 'A', component 'FieldsProbe', field 'm_home': unknown field 'm_wiat'"},
    {"LaterNodeBroken",
     R"({"nodes": [{"name": "A", "components": [{"type": "FieldsProbe"}]}, {"name": "B", "scale": "big"}]})",
     "Scene 't.json': node 'B': \"scale\": expected an array of 3 numbers or an object {\"x\", \"y\", "
     "\"z\"}, got "
     "string"},
};

// Uses the row's name instead of its index, so a failing case shows up as, for example, one ending
// in /DanglingNode.
INSTANTIATE_TEST_SUITE_P(Kinds, SceneFileErrors, ::testing::ValuesIn(k_errors),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

// Documents that used to overflow the stack of the recursive tree walk or throw from the parser.
TEST_F(SceneFile, DeepDocumentsAndHugeNumbersAreOneLine)
{
    // Each round opens an object and an array, so 50000 rounds nest about 100000 levels. Nothing
    // is ever closed, and the depth limit has to be reported before the missing end is noticed.
    std::string deepChildren = R"({"nodes": [)";
    for (int i = 0; i < 50000; ++i)
    {
        deepChildren += R"({"name": "A", "children": [)";
    }
    const std::string deepArray = R"({"nodes": [{"name": "A", "position": )" + std::string(100000, '[');
    // The messages are prefixes, which lets the nesting rows leave the column open. In the last
    // row 1e999 exceeds even a double, so it fails while parsing, at column 39 where the number
    // starts, and not in the later float check that handles 1e39.
    const struct
    {
        std::string json;
        std::string message;
    } cases[] = {
        {deepChildren, "Scene 't.json': nested deeper than 128 levels at line 1, column "},
        {deepArray, "Scene 't.json': nested deeper than 128 levels at line 1, column "},
        {R"({"nodes": [{"name": "A", "position": [1e999, 0, 0]}]})",
         "Scene 't.json': number out of range at line 1, column 39"},
    };
    for (const auto& c : cases)
    {
        engine::LogCapture capture;
        EXPECT_FALSE(world.LoadSceneFromText(c.json, "t.json"));
        // Must be an ASSERT, because front() below needs at least one line.
        ASSERT_EQ(capture.Count(), 1u);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the line begins with the expected text.
        EXPECT_EQ(capture.Texts(engine::LogLevel::Error).front().rfind(c.message, 0), 0u)
            << capture.Texts(engine::LogLevel::Error).front();
        EXPECT_EQ(world.NodeCount(), 0u);
    }
}

// Uses a registry of its own beside the world's. The loader registered by the fixture still serves
// it, since loaders are registered through a static function.
TEST_F(SceneFile, AssetRegistryLoadsOncePerPathAndReportsFailures)
{
    engine::AssetRegistry assets;
    const auto first = assets.Load<TextAsset>("dir/a.txt");
    EXPECT_EQ(assets.Load<TextAsset>("dir/./a.txt"), first);
    EXPECT_EQ(s_assetLoads, 1);
    auto made = std::make_shared<TextAsset>(TextAsset{"made"});
    assets.Add("made.txt", made);
    // An asset added by hand is found under its path without running the loader.
    EXPECT_EQ(assets.Load<TextAsset>("made.txt"), made);

    engine::LogCapture capture;
    EXPECT_EQ(assets.Load<TextAsset>("missing.txt"), nullptr);
    // No loader exists for int, which gives an error of its own kind, distinct from a loader that
    // ran and failed.
    EXPECT_EQ(assets.Load<int>("number.bin"), nullptr);
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              (std::vector<std::string>{
                  "Cannot load asset 'missing.txt': file not found",
                  "Cannot load asset 'number.bin': no loader is registered for this asset type"}));
    assets.Clear();
    // The old asset is still held by first, so its address cannot be reused and a different
    // pointer proves that a new object was loaded.
    EXPECT_NE(assets.Load<TextAsset>("dir/a.txt"), first);
}

// A file that cannot be read returns false and logs its path, in the same "Scene '...'" form as
// errors in the content.
TEST_F(SceneFile, UnreadableFileIsOneError)
{
    engine::LogCapture capture;
    EXPECT_FALSE(world.LoadScene("/nonexistent/scene.json"));
    EXPECT_EQ(capture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Scene '/nonexistent/scene.json': cannot read the file"});
}

TEST_F(SceneFile, RequestedLoadsHappenAtTheEndOfTheFrameAndBrokenOnesKeepTheScene)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "scene_loader_test";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* a_name, const char* a_text)
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned.
        std::ofstream(dir / a_name) << a_text;
        return dir / a_name;
    };
    const auto first = write("first.json", R"({"nodes": [{"name": "First"}]})");
    const auto second =
        write("second.json", R"({"nodes": [{"name": "Second", "children": [{"name": "Leaf"}]}]})");
    const auto broken = write("broken.json", R"({"nodes": [{"name": "Broken", "layer": "x"}]})");
    // The position in this list is the build index: first is 0, second is 1 and broken is 2.
    world.SetBuildList({first, second, broken});

    engine::LogCapture indexCapture;
    // One past the last valid index. The scene is refused with an error that gives the size of the
    // list.
    EXPECT_FALSE(world.LoadScene(3));
    EXPECT_EQ(indexCapture.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"Scene build index 3 is not in the build list (3 scenes)"});
    ASSERT_TRUE(world.LoadScene(0));
    EXPECT_EQ(world.ActiveSceneIndex(), 0);
    struct Loader : engine::Component
    {
        // Asks for a new scene from inside a component of the old one. The load has to wait until
        // the frame's hooks are done, or it would destroy the component while this method is
        // running.
        void OnUpdate() override { GetWorld().RequestSceneLoad(1); }
    };
    world.FindByName("First")->AddComponent<Loader>();
    world.Step(0.01f);
    // A single step is enough: the request made during the update is carried out before Step
    // returns.
    EXPECT_EQ(world.FindByName("First"), nullptr);
    ASSERT_NE(world.FindByPath("Second/Leaf"), nullptr);
    EXPECT_EQ(world.ActiveSceneIndex(), 1);

    engine::LogCapture capture;
    // A request made between frames is handled by the next step. This scene fails on its layer
    // value, so both the nodes and the active index must stay as they were.
    world.RequestSceneLoad(2);
    world.Step(0.01f);
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 1u);
    EXPECT_NE(world.FindByName("Second"), nullptr);
    EXPECT_EQ(world.ActiveSceneIndex(), 1);

    // Instantiating adds the file's nodes under a parent.
    ASSERT_TRUE(world.InstantiateScene(first, world.FindByName("Second")));
    EXPECT_NE(world.FindByPath("Second/First"), nullptr);
    // Second, Leaf and the added First: instantiating keeps what was there, unlike a load.
    EXPECT_EQ(world.NodeCount(), 3u);
}

}  // namespace
}  // namespace scenetest
