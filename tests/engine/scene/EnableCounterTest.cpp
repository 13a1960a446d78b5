// "Enabled" inside the enable and disable hooks. Two components mimic the animator and its
// trajectory generator on one node: each keeps a count that it decrements on disable or pause
// and increments on enable or unpause, but only while it reads itself as enabled; the animator
// pauses the generator when it is disabled and unpauses it when it is enabled, and other code
// pauses and unpauses the generator too. The counts must follow the components' state after
// every single switch, whatever order the hooks of the node's components run in.
//
// Not covered on purpose: an animator paused from outside while enabled, then disabled,
// unpaused and enabled again ends one low whatever "enabled" means, because its enable hook only
// unpauses a paused animator. That is the animator's own rule, not the engine's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/World.h"

namespace
{

int s_generatorCount = 0;
int s_animatorCount = 0;

class Generator : public engine::Component
{
public:
    bool m_paused = false;

    void OnEnable() override
    {
        if (!m_paused)
        {
            ++s_generatorCount;
        }
    }
    void OnDisable() override
    {
        if (!m_paused)
        {
            --s_generatorCount;
        }
    }
    void Pause()
    {
        if (m_paused)
        {
            return;
        }
        m_paused = true;
        if (IsEnabled())
        {
            --s_generatorCount;
        }
    }
    void UnPause()
    {
        if (!m_paused)
        {
            return;
        }
        m_paused = false;
        if (IsEnabled())
        {
            ++s_generatorCount;
        }
    }
};

class Animator : public engine::Component
{
public:
    bool m_paused = false;
    Generator* m_generator = nullptr;

    void OnCreate() override { m_generator = GetNode().GetComponent<Generator>(); }
    void OnEnable() override { UnPause(); }
    void OnDisable() override { Pause(); }
    void Pause()
    {
        if (m_paused)
        {
            return;
        }
        m_generator->Pause();
        m_paused = true;
        if (IsEnabled())
        {
            --s_animatorCount;
        }
    }
    void UnPause()
    {
        if (!m_paused)
        {
            return;
        }
        m_generator->UnPause();
        m_paused = false;
        if (IsEnabled())
        {
            ++s_animatorCount;
        }
    }
};

// One switch that a test turns off and later on again.
struct Toggle
{
    const char* name;
    std::function<void(bool)> set;
};

struct Rig
{
    engine::World world;
    engine::Node* parent = nullptr;
    engine::Node* node = nullptr;
    Animator* animator = nullptr;
    Generator* generator = nullptr;

    explicit Rig(bool a_animatorFirst)
    {
        s_generatorCount = 0;
        s_animatorCount = 0;
        parent = &world.CreateNode("Parent");
        node = &world.CreateNode("Character", parent);
        // The generator must exist when the animator's creation hook looks it up: create both
        // detached, then attach in the order under test.
        node->SetActive(false);
        if (a_animatorFirst)
        {
            animator = &node->AddComponent<Animator>();
            generator = &node->AddComponent<Generator>();
            animator->m_generator = generator;
        }
        else
        {
            generator = &node->AddComponent<Generator>();
            animator = &node->AddComponent<Animator>();
        }
        node->SetActive(true);
    }

    std::array<Toggle, 5> Toggles()
    {
        return {{
            {"animator", [this](bool a_on) { animator->SetEnabled(a_on); }},
            {"generator", [this](bool a_on) { generator->SetEnabled(a_on); }},
            {"node", [this](bool a_on) { node->SetActive(a_on); }},
            {"parent", [this](bool a_on) { parent->SetActive(a_on); }},
            {"generator pause", [this](bool a_on) { a_on ? generator->UnPause() : generator->Pause(); }},
        }};
    }

    // What the counts must read for the components' present state. The generator counts while
    // it is enabled and unpaused; the animator (never paused before the test, and paused only by
    // its own disable hook) sits one below its start while it is disabled.
    void ExpectCounts(const std::string& a_where) const
    {
        const int expectedGenerator = generator->IsEnabled() && !generator->m_paused ? 1 : 0;
        const int expectedAnimator = animator->IsEnabled() ? 0 : -1;
        EXPECT_EQ(s_generatorCount, expectedGenerator) << a_where;
        EXPECT_EQ(s_animatorCount, expectedAnimator) << a_where;
    }
};

TEST(EnableCounter, EnabledIsTrueInsideBothHooksAndFalseBeforeTheOwnEnableHook)
{
    struct Watcher : engine::Component
    {
        std::vector<std::string> seen;
        engine::Component* other = nullptr;
        void OnEnable() override
        {
            seen.push_back(std::string("enable self=") + (IsEnabled() ? "1" : "0") +
                           " other=" + (other != nullptr && other->IsEnabled() ? "1" : "0"));
        }
        void OnDisable() override
        {
            seen.push_back(std::string("disable self=") + (IsEnabled() ? "1" : "0") +
                           " other=" + (other != nullptr && other->IsEnabled() ? "1" : "0"));
        }
    };
    engine::World world;
    engine::Node& node = world.CreateNode("N");
    auto& first = node.AddComponent<Watcher>();
    auto& second = node.AddComponent<Watcher>();
    first.other = &second;
    second.other = &first;
    first.seen.clear();
    second.seen.clear();
    node.SetActive(false);
    EXPECT_FALSE(first.IsEnabled());
    EXPECT_TRUE(first.IsEnabledSelf());
    node.SetActive(true);
    // first runs before second: in first's disable hook second still reads enabled; in first's
    // enable hook second does not yet.
    EXPECT_EQ(first.seen, (std::vector<std::string>{"disable self=1 other=1", "enable self=1 other=0"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"disable self=1 other=0", "enable self=1 other=1"}));
}

class EnableCounterOrders : public ::testing::TestWithParam<bool>
{
};

TEST_P(EnableCounterOrders, CountsNeverDriftWhateverOrderThingsAreSwitched)
{
    Rig rig(GetParam());
    ASSERT_EQ(s_generatorCount, 1);
    ASSERT_EQ(s_animatorCount, 0);
    auto toggles = rig.Toggles();
    std::array<int, 5> offOrder = {0, 1, 2, 3, 4};
    int scenarios = 0;
    // Every order of switching the five things off, each followed by every order of switching
    // them on again; the counts are checked after every single switch.
    do
    {
        std::array<int, 5> onOrder = {0, 1, 2, 3, 4};
        do
        {
            for (int i : offOrder)
            {
                toggles[static_cast<std::size_t>(i)].set(false);
                rig.ExpectCounts(std::string("after switching off ") +
                                 toggles[static_cast<std::size_t>(i)].name);
            }
            for (int i : onOrder)
            {
                toggles[static_cast<std::size_t>(i)].set(true);
                rig.ExpectCounts(std::string("after switching on ") +
                                 toggles[static_cast<std::size_t>(i)].name);
            }
            ASSERT_EQ(s_generatorCount, 1);
            ASSERT_EQ(s_animatorCount, 0);
            ++scenarios;
        } while (std::next_permutation(onOrder.begin(), onOrder.end()) && !HasFailure());
    } while (std::next_permutation(offOrder.begin(), offOrder.end()) && !HasFailure());
    EXPECT_EQ(scenarios, 120 * 120);
}

TEST_P(EnableCounterOrders, DestroyingTheNodeLeavesTheCountsAsDisablingWould)
{
    Rig rig(GetParam());
    rig.node->Destroy();
    rig.world.Step(0.01f);
    EXPECT_EQ(s_generatorCount, 0);
    EXPECT_EQ(s_animatorCount, -1);
}

INSTANTIATE_TEST_SUITE_P(ComponentOrder, EnableCounterOrders, ::testing::Bool(),
                         [](const auto& a_info)
                         { return a_info.param ? "AnimatorFirst" : "GeneratorFirst"; });

}  // namespace
