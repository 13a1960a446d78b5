// Controller assets: what a valid file resolves to, and one line naming file and field for each
// kind of fault.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ControllerTestRig.h"
#include "engine/core/Log.h"

namespace
{

using Json = nlohmann::json;

// Builds one valid controller document in JSON and checks what it resolves to, then makes each bad
// document by changing a single field of that valid one at a JSON pointer. MakeRig supplies clips
// and masks held in memory, so names resolve through the rig's resolvers and not from disk. The
// pointers in k_badCases and the indices in the assertions rely on the order of parameters, layers
// and states in the JSON, so reordering it means updating both. Parse hands its reason back in a
// string, while LoadFile is checked through the captured log.
Json ValidController()
{
    return Json::parse(R"({
      "name": "test",
      "clips": {"idle": "idle", "walk": "walk", "run": "run"},
      "masks": {"upper": "upper"},
      "parameters": [
        {"name": "Speed", "type": "float", "default": 0.5},
        {"name": "Go", "type": "trigger"},
        {"name": "Aim", "type": "bool", "default": true},
        {"name": "Count", "type": "int", "default": 3}
      ],
      "layers": [
        {"name": "Base", "entry": "Idle",
         "groups": [{"name": "Moving", "entry": "Move"}],
         "states": [
           {"name": "Idle", "clip": "idle", "tag": "Calm",
            "transitions": [{"to": "Moving", "conditions": [{"parameter": "Go", "mode": "if"}], "duration": 0.2}]},
           {"name": "Move", "group": "Moving",
            "blendTree": {"type": "1d", "parameter": "Speed",
                          "children": [{"clip": "walk", "threshold": 0}, {"clip": "run", "threshold": 1}]}}
         ],
         "anyState": [{"to": "Idle", "conditions": [{"parameter": "Count", "mode": "equals", "threshold": 0}]}]},
        {"name": "Upper", "weight": 0.5, "mask": "upper", "blending": "override",
         "states": [{"name": "Aiming", "clip": "idle"}]}
      ]
    })");
}

// Holds an entry for each clip and mask the valid document refers to. Lookup goes by the value in
// "clips" or "masks", not by its key: changing the value of "walk" to "missing" is what makes the
// resolver fail in the ClipThatDoesNotLoad row.
animtest::ControllerRig MakeRig()
{
    animtest::ControllerRig rig;
    rig.clips["idle"] = animtest::TimedClip("idle", 2.0f, true);
    rig.clips["walk"] = animtest::TimedClip("walk", 1.0f, true);
    rig.clips["run"] = animtest::TimedClip("run", 0.8f, true);
    rig.masks["upper"] = std::make_shared<engine::BodyMask>(3, true);
    return rig;
}

TEST(ControllerAsset, ValidFileResolvesEveryReference)
{
    const animtest::ControllerRig rig = MakeRig();
    // Dumping back to text sends the document through the same text parser that the fault cases
    // use.
    const auto asset = rig.Load(ValidController().dump());
    // An ASSERT, because the lines below dereference the asset and would crash on null.
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Name(), "test");
    ASSERT_EQ(asset->Parameters().size(), 4u);
    // Parameters keep their order in the file: 0 is Speed, 1 is Go, 2 is Aim and 3 is Count. Go is
    // a trigger without a default, so it is not checked here.
    EXPECT_FLOAT_EQ(asset->Parameters()[0].defaultFloat, 0.5f);
    EXPECT_TRUE(asset->Parameters()[2].defaultBool);
    EXPECT_EQ(asset->Parameters()[3].defaultInt, 3);
    ASSERT_EQ(asset->Layers().size(), 2u);
    const engine::LayerDef& base = asset->Layers()[0];
    // The entry is stored as an index into the layer's states, and "Idle" is state 0.
    EXPECT_EQ(base.entry, 0);
    // The transition names the group: it enters the group's entry state.
    EXPECT_EQ(base.states[0].transitions[0].destination, 1);
    // A state inside a group is known by group name, a dot and its own name. FindState below takes
    // that full name and returns the index within the given layer.
    EXPECT_EQ(base.states[1].fullName, "Moving.Move");
    EXPECT_EQ(asset->FindState(0, "Moving.Move"), 1);
    EXPECT_EQ(base.states[1].motion.children.size(), 2u);
    EXPECT_EQ(base.anyState.size(), 1u);
    // The mask is also an index, here into the document's single mask, "upper".
    EXPECT_EQ(asset->Layers()[1].mask, 0);
    EXPECT_FLOAT_EQ(asset->Layers()[1].weight, 0.5f);
}

// One edit to the valid document and the exact error it must cause.
struct BadCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* pointer;  // JSON pointer to change
    const char* value;    // JSON text to put there; null removes the field
    // The whole message, compared for equality, including the "test.json: " prefix that comes from
    // the source name the rig passes to Parse.
    const char* expected;
};

// Empty on purpose: it only ties the parameter type to the suite name.
class BadControllers : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(BadControllers, AreRejectedWithOneLineNamingFileAndField)
{
    const BadCase& c = GetParam();
    // A fresh document for each case, so one row's edit can't leak into the next.
    Json doc = ValidController();
    const Json::json_pointer pointer(c.pointer);
    // This is a C++ null pointer, not the JSON text "null", which would put a null value in the
    // field and leave the field present.
    if (c.value == nullptr)
    {
        // Erasing goes through the parent, as a member can't remove itself. For "/layers" the
        // parent is the document root and the key is "layers". Erasing by key works on objects
        // only, so a row can't remove an array element this way.
        doc[pointer.parent_pointer()].erase(pointer.back());
    }
    else
    {
        // Writing through a pointer creates a missing object member, which is how rows add
        // "/version" or a state's "speed". The value is parsed as JSON, so a string needs its own
        // escaped quotes.
        doc[pointer] = Json::parse(c.value);
    }
    const animtest::ControllerRig rig = MakeRig();
    std::string error;
    // Calls Parse and not Load, since Load would itself fail the test when the asset is null.
    EXPECT_EQ(rig.Parse(doc.dump(), error), nullptr);
    EXPECT_EQ(error, c.expected);
}

// The pointer and the message name the same place in two notations: "/layers/0/states/1/group" is
// reported as layers[0].states[1].group. Some edits break more than one thing, and the row then
// fixes which fault is reported: renaming parameter 1 from "Go" to "Speed" also leaves a
// transition condition without its parameter, yet the duplicate name is the error expected. Others
// work by what they leave behind: switching the tree to "2d" keeps the single "parameter", so the
// missing "parameters" is the fault. The texts "no such test clip" and "no such test mask" come
// from the rig's resolvers.
const BadCase k_badCases[] = {
    {"NoLayers", "/layers", nullptr, "test.json: layers: must be a non-empty list of layers"},
    {"UnknownTopField", "/version", "2", "test.json: version: unknown field"},
    {"ClipThatDoesNotLoad", "/clips/walk", "\"missing\"", "test.json: clips.walk: no such test clip"},
    {"MaskThatDoesNotLoad", "/masks/upper", "\"missing\"", "test.json: masks.upper: no such test mask"},
    {"ParameterType", "/parameters/0/type", "\"double\"",
     "test.json: parameters[0].type: must be one of \"float\", \"int\", \"bool\", \"trigger\""},
    {"ParameterTwice", "/parameters/1/name", "\"Speed\"",
     "test.json: parameters[1].name: parameter 'Speed' is declared twice"},
    {"IntDefault", "/parameters/3/default", "1.5", "test.json: parameters[3].default: must be a 32-bit whole number"},
    {"StateTwice", "/layers/0/states/1/name", "\"Idle\"",
     "test.json: layers[0].states[1].name: state 'Idle' is declared twice in layer 'Base'"},
    {"UnknownStateField", "/layers/0/states/0/spede", "1", "test.json: layers[0].states[0].spede: unknown field"},
    {"UnknownClip", "/layers/0/states/0/clip", "\"jump\"",
     "test.json: layers[0].states[0].clip: no clip 'jump' in \"clips\""},
    {"ClipAndTree", "/layers/0/states/1/clip", "\"walk\"",
     "test.json: layers[0].states[1]: needs exactly one of \"clip\" and \"blendTree\""},
    {"SpeedNotNumber", "/layers/0/states/0/speed", "\"fast\"",
     "test.json: layers[0].states[0].speed: must be a finite number"},
    {"SpeedParameterKind", "/layers/0/states/0/speedParameter", "\"Aim\"",
     "test.json: layers[0].states[0].speedParameter: parameter 'Aim' must be a float"},
    {"UnknownGroup", "/layers/0/states/1/group", "\"Flying\"",
     "test.json: layers[0].states[1].group: no group 'Flying' in layer 'Base'"},
    {"GroupEntryOutside", "/layers/0/groups/0/entry", "\"Idle\"",
     "test.json: layers[0].groups[0].entry: must be a state of the group"},
    {"UnknownEntry", "/layers/0/entry", "\"Ghost\"",
     "test.json: layers[0].entry: no state or group 'Ghost' in layer 'Base'"},
    {"TransitionTarget", "/layers/0/states/0/transitions/0/to", "\"Nowhere\"",
     "test.json: layers[0].states[0].transitions[0].to: no state or group 'Nowhere' in layer 'Base'"},
    {"ConditionParameter", "/layers/0/states/0/transitions/0/conditions/0/parameter", "\"Jump\"",
     "test.json: layers[0].states[0].transitions[0].conditions[0].parameter: no parameter 'Jump'"},
    {"ConditionModeKind", "/layers/0/states/0/transitions/0/conditions/0/mode", "\"greater\"",
     "test.json: layers[0].states[0].transitions[0].conditions[0].mode: does not fit parameter 'Go'"},
    {"ConditionModeName", "/layers/0/states/0/transitions/0/conditions/0/mode", "\"when\"",
     "test.json: layers[0].states[0].transitions[0].conditions[0].mode: must be one of \"if\", \"ifNot\", "
     "\"greater\", \"less\", \"equals\", \"notEqual\""},
    {"NegativeDuration", "/layers/0/states/0/transitions/0/duration", "-0.1",
     "test.json: layers[0].states[0].transitions[0].duration: must not be negative"},
    {"OffsetAboveOne", "/layers/0/states/0/transitions/0/offset", "1.5",
     "test.json: layers[0].states[0].transitions[0].offset: must be between 0 and 1"},
    {"Interruption", "/layers/0/states/0/transitions/0/interruption", "\"both\"",
     "test.json: layers[0].states[0].transitions[0].interruption: must be one of \"none\", \"source\", "
     "\"destination\", \"sourceThenDestination\", \"destinationThenSource\""},
    {"AlwaysFiring", "/layers/0/states/0/transitions/0/conditions", "[]",
     "test.json: layers[0].states[0].transitions[0]: needs an exit time or at least one condition"},
    {"SelfOnStateTransition", "/layers/0/states/0/transitions/0/canTransitionToSelf", "true",
     "test.json: layers[0].states[0].transitions[0].canTransitionToSelf: is for any-state transitions only"},
    {"AnyStateTarget", "/layers/0/anyState/0/to", "\"Elsewhere\"",
     "test.json: layers[0].anyState[0].to: no state or group 'Elsewhere' in layer 'Base'"},
    {"TreeThresholdOrder", "/layers/0/states/1/blendTree/children/1/threshold", "-1",
     "test.json: layers[0].states[1].blendTree.children[1].threshold: must be above the previous child's"},
    {"TreeType", "/layers/0/states/1/blendTree/type", "\"3d\"",
     "test.json: layers[0].states[1].blendTree.type: must be one of \"1d\", \"2d\""},
    {"TreeTwoDParameters", "/layers/0/states/1/blendTree/type", "\"2d\"",
     "test.json: layers[0].states[1].blendTree.parameters: must name two float parameters"},
    {"TreeChildClip", "/layers/0/states/1/blendTree/children/0/clip", "\"swim\"",
     "test.json: layers[0].states[1].blendTree.children[0].clip: no clip 'swim' in \"clips\""},
    {"TreeEmpty", "/layers/0/states/1/blendTree/children", "[]",
     "test.json: layers[0].states[1].blendTree.children: must be a non-empty list"},
    {"LayerWeight", "/layers/1/weight", "2", "test.json: layers[1].weight: must be between 0 and 1"},
    {"LayerMask", "/layers/1/mask", "\"legs\"", "test.json: layers[1].mask: no mask \"legs\" in \"masks\""},
    {"LayerBlending", "/layers/1/blending", "\"multiply\"",
     "test.json: layers[1].blending: must be one of \"override\", \"additive\""},
    {"LayerTwice", "/layers/1/name", "\"Base\"", "test.json: layers[1].name: layer 'Base' is declared twice"},
    {"LayerWithoutStates", "/layers/1/states", "[]",
     "test.json: layers[1].states: must be a non-empty list of states"},
};

// The lambda names each instance after its row, so a failure shows "NoLayers" and not a bare
// index.
INSTANTIATE_TEST_SUITE_P(Each, BadControllers, ::testing::ValuesIn(k_badCases),
                         [](const ::testing::TestParamInfo<BadCase>& a_info) { return a_info.param.name; });

// Faults met before any field can be checked: broken text, a root of the wrong kind and a file
// that can't be read.
TEST(ControllerAsset, TextAndFileFaults)
{
    const animtest::ControllerRig rig = MakeRig();
    std::string error;
    EXPECT_EQ(rig.Parse("{\"layers\": [", error), nullptr);
    // The text is 12 characters long, so column 13 is just past its end, where the parser still
    // expected a value.
    EXPECT_EQ(error, "test.json: not valid JSON at line 1, column 13");
    // Valid JSON, but its root is an array.
    EXPECT_EQ(rig.Parse("[1, 2]", error), nullptr);
    EXPECT_EQ(error, "test.json: the file must hold one JSON object");

    // LoadFile has no error argument, so its reason is read from the log. The capture has to exist
    // before the call.
    engine::LogCapture log;
    EXPECT_EQ(engine::AnimatorControllerAsset::LoadFile("/nonexistent/controller.json"), nullptr);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"/nonexistent/controller.json: cannot read the file"});
}

TEST(ControllerAsset, CurvesNamedLikeFloatParametersDriveThem)
{
    animtest::ControllerRig rig = MakeRig();
    // Kept as a pointer to a non-const clip so that curves can be added, because the rig's map
    // holds clips as const.
    auto curved = animtest::TimedClip("curved", 1.0f, false);
    // Curves are numbered in the order they are added: Speed 0, Aim 1, Other 2.
    curved->AddCurve("Speed");
    curved->AddCurve("Aim");  // a bool parameter: not driven
    curved->AddCurve("Other");
    // Takes the place of the plain idle clip and must happen before Load, which resolves the
    // clips.
    rig.clips["idle"] = curved;
    const auto asset = rig.Load(ValidController().dump());
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->Parameters()[0].curveDriven);
    EXPECT_FALSE(asset->Parameters()[2].curveDriven);
    // Three curves give one binding: "Aim" names a bool parameter and "Other" names no parameter
    // at all. The binding's curve index 0 is "Speed", the first one added.
    ASSERT_EQ(asset->CurveBindings()[0].size(), 1u);
    EXPECT_EQ(asset->CurveBindings()[0][0].curve, 0);
    EXPECT_TRUE(asset->CurveBindings()[1].empty());
}

}  // namespace
