// Lamp views: lenses as per-renderer instances, glow maps, notifications, and views that are
// switched before their own creation step.

#include <gtest/gtest.h>

#include <vector>

#include "TrafficTestKit.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

namespace
{
using traffictest::Lit;

// Two lamp renderers sharing one authored lens material, and a one-slot renderer.
class LightViewTest : public ::testing::Test
{
protected:
    // The types and the shared lens must be in place before Load: the scene text refers to the
    // lens by its asset name, and the tests later compare pointers with the object registered
    // here.
    void SetUp() override
    {
        RegisterTrafficTypes();
        m_sharedLens = std::make_shared<engine::Material>("SharedLens");
        m_world.Assets().Add<engine::Material>("shared-lens.material.json", m_sharedLens);
    }

    // A car head whose four lamps all use the shared lens; a_order puts the head node before or
    // after its lamp nodes in the file.
    bool Load(const std::string& a_extraNodes = "")
    {
        // Slot 0 is the housing and slot 1 the lens, the slot the heads take their lamp material
        // from.
        const std::string lamp =
            R"({"type": "Renderer", "fields": {"m_materials": [{"name": "Housing"}, "shared-lens.material.json"]}})";
        // The ids tie the fields of the heads to the renderers. "Walk" uses the one-slot renderer
        // for red, so it gets no red lens, and shares the G renderer with "Head" for green.
        // a_extraNodes is pasted right after the last node, so it must start with a comma.
        const std::string text = R"({"nodes": [
            {"name": "R", "id": "r", "components": [)" +
                                 lamp + R"(]},
            {"name": "Y", "id": "y", "components": [)" +
                                 lamp + R"(]},
            {"name": "G", "id": "g", "components": [)" +
                                 lamp + R"(]},
            {"name": "A", "id": "a", "components": [)" +
                                 lamp + R"(]},
            {"name": "OneSlot", "id": "one", "components": [{"type": "Renderer", "fields": {"m_materials": [{"name": "Only"}]}}]},
            {"name": "Head", "components": [{"type": "ViewCarSemaphore", "fields": {
                "mshR": "r", "mshY": "y", "mshG": "g", "mshA": "a",
                "redG": {"name": "RedGlow"}, "yellowG": {"name": "YellowGlow"},
                "greenG": {"name": "GreenGlow"}, "arrowG": {"name": "ArrowGlow"}}}]},
            {"name": "Walk", "components": [{"type": "ViewPeopleSemaphore", "fields": {"mshR": "one", "mshG": "g"}}]})" +
                                 a_extraNodes + "]}";
        return m_world.LoadSceneFromText(text, "views");
    }

    // Dereferences the lookup unchecked, so call it after an asserted Load.
    ViewCarSemaphore& Head() { return *traffictest::Find<ViewCarSemaphore>(m_world, "Head"); }

    engine::World m_world;
    // Kept by the fixture to check that switching the lamps leaves the authored material itself
    // dark.
    std::shared_ptr<engine::Material> m_sharedLens;
};

TEST_F(LightViewTest, EachLampSwitchesItsOwnLensInstanceAndSetsItsGlowMap)
{
    ASSERT_TRUE(Load());
    ViewCarSemaphore& head = Head();
    // The lenses are dereferenced below, so one that was not taken stops the test here.
    ASSERT_TRUE(head.redMat && head.yellowMat && head.greenMat && head.arrowMat);
    // Four different instances, none of them the authored material.
    const std::vector<engine::Material*> lenses = {head.redMat.get(), head.yellowMat.get(),
                                                   head.greenMat.get(), head.arrowMat.get()};
    for (std::size_t i = 0; i < lenses.size(); ++i)
    {
        EXPECT_NE(lenses[i], m_sharedLens.get());
        // Starts at i + 1 so that a lens is not compared with itself; four lenses give six pairs.
        for (std::size_t j = i + 1; j < lenses.size(); ++j)
        {
            EXPECT_NE(lenses[i], lenses[j]);
        }
    }
    // The head must hold the very object in its renderer's slot; switching a separate copy would
    // not change the lamp that is drawn.
    EXPECT_EQ(head.redMat, head.mshR->GetSharedMaterial(1));

    head.ChangeGreen(true);
    EXPECT_TRUE(Lit(head.greenMat));
    EXPECT_EQ(head.greenMat->GetTexture("_EmissionMap"), head.greenG);
    // The lamps start from one authored lens, so a switch that wrote to a neighbour's instance, or
    // to the shared material, would show up here.
    EXPECT_FALSE(Lit(head.redMat) || Lit(head.yellowMat) || Lit(head.arrowMat));
    EXPECT_FALSE(Lit(m_sharedLens));

    head.ChangeArrow(true);
    head.ChangeYellow(true);
    head.ChangeRed(true);
    EXPECT_EQ(head.arrowMat->GetTexture("_EmissionMap"), head.arrowG);
    EXPECT_EQ(head.yellowMat->GetTexture("_EmissionMap"), head.yellowG);
    EXPECT_EQ(head.redMat->GetTexture("_EmissionMap"), head.redG);

    // The flashing switches touch the glow only: the map stays, and switching back on keeps it.
    head.ChangeGreenEmission(false);
    EXPECT_FALSE(Lit(head.greenMat));
    EXPECT_EQ(head.greenMat->GetTexture("_EmissionMap"), head.greenG);
    head.ChangeArrowEmission(false);
    EXPECT_FALSE(Lit(head.arrowMat));
    head.ChangeArrowEmission(true);
    EXPECT_TRUE(Lit(head.arrowMat));

    head.ChangeRed(false);
    head.ChangeYellow(false);
    EXPECT_FALSE(Lit(head.redMat) || Lit(head.yellowMat));
    EXPECT_FALSE(Lit(m_sharedLens));
}

TEST_F(LightViewTest, GoLampsNotifyEverySwitchInOrderButFlashingAndYellowDoNot)
{
    ASSERT_TRUE(Load());
    ViewCarSemaphore& head = Head();
    std::vector<std::string> calls;
    // Two listeners on one event show that they are called in the order they were added.
    head.OnCarGreenChanged.Add([&](bool a_on)
                               { calls.push_back(std::string("green1 ") + (a_on ? "on" : "off")); });
    head.OnCarGreenChanged.Add([&](bool a_on)
                               { calls.push_back(std::string("green2 ") + (a_on ? "on" : "off")); });
    head.OnArrowChanged.Add([&](bool a_on)
                            { calls.push_back(std::string("arrow ") + (a_on ? "on" : "off")); });
    auto& walk = *traffictest::Find<ViewPeopleSemaphore>(m_world, "Walk");
    walk.OnPeopleGreenChanged.Add([&](bool a_on)
                                  { calls.push_back(std::string("walk ") + (a_on ? "on" : "off")); });

    head.ChangeGreen(true);
    // A switch to the state the lamp already has notifies again, so listeners must bear repeats.
    head.ChangeGreen(true);
    head.ChangeGreenEmission(false);
    head.ChangeArrowEmission(true);
    head.ChangeYellow(true);
    head.ChangeRed(true);
    head.ChangeArrow(true);
    head.ChangeGreen(false);
    walk.ChangeGreen(true);
    walk.ChangeGreenEmission(false);
    head.ChangeArrow(false);

    // Nine entries: two green listeners times three green switches, plus two arrow switches and
    // one walk switch. The yellow, red and emission calls leave no entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"green1 on", "green2 on", "green1 on", "green2 on", "arrow on",
                                               "green1 off", "green2 off", "walk on", "arrow off"}));
}

TEST_F(LightViewTest, ALampWithoutALensSlotOrRendererDoesNothingAndLogsNothing)
{
    engine::LogCapture log;
    // The log capture is already running, so a head with no fields set must not log while loading
    // either.
    ASSERT_TRUE(Load(R"(, {"name": "Bare", "components": [{"type": "ViewCarSemaphore"}]})"));
    auto& walk = *traffictest::Find<ViewPeopleSemaphore>(m_world, "Walk");
    EXPECT_EQ(walk.redMat, nullptr);
    walk.ChangeRed(true);
    walk.ChangeGreen(true);
    // The missing red lens does not stop the green lamp of the same head from working.
    EXPECT_TRUE(Lit(walk.greenMat));
    auto& bare = *traffictest::Find<ViewCarSemaphore>(m_world, "Bare");
    int notified = 0;
    bare.OnCarGreenChanged.Add([&](bool) { ++notified; });
    // With no renderer fields set the head has no lenses, so these calls run its switches without
    // one.
    bare.ChangeRed(true);
    bare.ChangeGreen(true);
    bare.ChangeYellow(true);
    bare.ChangeArrow(true);
    bare.ChangeArrowEmission(true);
    bare.ChangeGreenEmission(true);
    EXPECT_EQ(notified, 1);  // the notification does not depend on the lamp
    EXPECT_EQ(log.Count(), 0u);
}

// A controller listed before its heads switches them to red during its own creation step, before
// the heads have taken their lenses: the red lamp must be lit on the lens the head keeps.
TEST(LightViewCreationOrder, RedSwitchedBeforeTheViewsCreationStepLightsTheKeptLens)
{
    // Both orders must end in the same state, so the same checks run for each, on a fresh world.
    for (bool viewsFirst : {true, false})
    {
        SCOPED_TRACE(viewsFirst ? "views first" : "controller first");
        engine::World world;
        crossing::CrossingOptions options;
        options.kind = crossing::ECrossingKind::Standard;
        options.viewsFirst = viewsFirst;
        ASSERT_TRUE(traffictest::LoadCrossing(world, options));
        for (const char* id : {"carN", "carS", "carE", "carW"})
        {
            auto* head = traffictest::Find<ViewCarSemaphore>(world, std::string("Signals/") + id);
            ASSERT_NE(head, nullptr);
            // The test makes no Step call, so red must already be lit when loading ends.
            EXPECT_EQ(traffictest::CarLamps(*head), "R---") << id;
            // Guards against red being lit on an instance that the head later replaces: the lens
            // held by the head, the one in the renderer's slot and the one carrying the glow map
            // have to be the same object.
            EXPECT_EQ(head->redMat, head->mshR->GetSharedMaterial(1)) << id;
            EXPECT_EQ(head->redMat->GetTexture("_EmissionMap"), head->redG) << id;
        }
        for (const char* id : {"pplN", "pplS", "pplE", "pplW"})
        {
            auto* head = traffictest::Find<ViewPeopleSemaphore>(world, std::string("Signals/") + id);
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(traffictest::PeopleLamps(*head), "R-") << id;
            EXPECT_EQ(head->redMat, head->mshR->GetSharedMaterial(1)) << id;
        }
    }
}

}  // namespace
