// Effect records: particles, sounds at a point and one-shots, the outline switch, the shadow
// distance, and the scene-file forms of audio clips.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/AudioSource.h"
#include "engine/render/Display.h"
#include "engine/render/Outline.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine::test
{
namespace
{

// Playback and emission are counted apart: one activation gives a play count of 1, while the two
// bursts add 1 + 3 = 4 particles without starting playback.
TEST(Effects, ParticlesRecordPlaysStopsAndBursts)
{
    World world;
    Node& node = world.CreateNode("Muzzle");
    // The node is switched off before the component is added, so playing on awake is held back
    // until the node is activated. On an active node the first check would already find it
    // playing.
    node.SetActive(false);
    auto& particles = node.AddComponent<ParticleSystem>();
    EXPECT_FALSE(particles.IsPlaying());
    node.SetActive(true);  // play on awake
    EXPECT_TRUE(particles.IsPlaying());
    // Stopping first makes the later check meaningful: if a burst restarted playback, the system
    // would read as playing again.
    particles.Stop();
    particles.Emit(1);
    particles.Emit(3);
    EXPECT_FALSE(particles.IsPlaying());
    EXPECT_EQ(particles.EmittedCount(), 4);
    EXPECT_EQ(particles.PlayCount(), 1);
    // A negative count is refused with a message and leaves the total at 4; adding it would give
    // 2.
    LogCapture capture;
    particles.Emit(-2);
    EXPECT_EQ(particles.EmittedCount(), 4);
    EXPECT_TRUE(capture.Has("ParticleSystem::Emit: cannot emit -2 particles"));
}

TEST(Effects, ASoundAtAPointLivesAsLongAsItsClipAndOneShotsScaleTheVolume)
{
    World world;
    auto shot = std::make_shared<AudioClip>("GunShot", 0.25f);
    // Time moves on before the sound is played, so its life has to be measured from the play.
    // Counted from the world's start, the 0.25 s clip would already be over after two more steps,
    // at 0.3 s.
    world.Step(0.1f);
    AudioSource* source = AudioSource::PlayClipAtPoint(world, shot, {1, 2, 3}, 0.9f);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetNode().Name(), "One shot audio");
    EXPECT_EQ(source->GetNode().Position(), Vec3(1, 2, 3));
    ASSERT_EQ(source->Plays().size(), 1u);
    EXPECT_FLOAT_EQ(source->Plays()[0].volume, 0.9f);
    EXPECT_TRUE(source->IsPlaying());
    // The third step below destroys the node, which leaves the raw source pointer unusable. The
    // handle can still be asked whether its node exists.
    const Handle<Node> node = &source->GetNode();
    // Two steps reach 0.2 s after the play, still short of the clip's 0.25 s.
    world.Step(0.1f);
    world.Step(0.1f);
    EXPECT_TRUE(node.IsValid());
    world.Step(0.1f);  // 0.3 s after the play: the clip is over
    EXPECT_FALSE(node.IsValid());
    EXPECT_EQ(AudioSource::PlayClipAtPoint(world, nullptr, {}, 1.0f), nullptr);

    auto& ui = world.CreateNode("UIAudio").AddComponent<AudioSource>();
    // The source's volume multiplies the one-shot's scale: 0.5 * 0.5 = 0.25 in the record below.
    ui.m_volume = 0.5f;
    ui.PlayOneShot(shot, 0.5f);
    // A null clip leaves no record, so the list still holds one play.
    ui.PlayOneShot(nullptr);
    ASSERT_EQ(ui.Plays().size(), 1u);
    EXPECT_FLOAT_EQ(ui.Plays()[0].volume, 0.25f);
    EXPECT_TRUE(ui.Plays()[0].oneShot);
    // A one-shot does not make the source count as playing, unlike the source made by
    // PlayClipAtPoint above.
    EXPECT_FALSE(ui.IsPlaying());
}

TEST(Effects, OutlineSkinnedRenderersAndShadowDistance)
{
    World world;
    Node& character = world.CreateNode("Guard");
    Node& body = world.CreateNode("Body", &character);
    Node& outfit = world.CreateNode("Outfit", &body);
    body.AddComponent<SkinnedMeshRenderer>();
    outfit.AddComponent<SkinnedMeshRenderer>();
    // This plain renderer sits on the node where the search starts. The count of 3 therefore needs
    // the start node itself, both levels below it, and skinned renderers accepted as renderers.
    character.AddComponent<Renderer>();
    EXPECT_EQ(character.GetComponentsInChildren<SkinnedMeshRenderer>().size(), 2u);
    EXPECT_EQ(character.GetComponentsInChildren<Renderer>().size(), 3u);

    auto& outline = character.AddComponent<Outline>();
    outline.SetEnabled(false);
    EXPECT_FALSE(outline.IsShown());
    outline.SetEnabled(true);
    EXPECT_TRUE(outline.IsShown());

    // The capture stays open to the end, so the final count of two errors covers the setter
    // without a Display and the negative distance. Reading the default must add none.
    LogCapture capture;
    EXPECT_FLOAT_EQ(Display::ShadowDistance(world), Display::k_defaultShadowDistance);
    Display::SetShadowDistance(world, 2000.0f);
    EXPECT_TRUE(capture.Has("Display: this World has no Display to set the shadow distance of"));
    Display display(world);
    Display::SetShadowDistance(world, 2000.0f);
    EXPECT_FLOAT_EQ(Display::ShadowDistance(world), 2000.0f);
    // The negative distance is refused and the previous 2000 stays in force.
    display.SetShadowDistance(-1.0f);
    EXPECT_FLOAT_EQ(display.GetShadowDistance(), 2000.0f);
    EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
}

TEST(Effects, AudioClipsInSceneFilesInlineAndTheirErrors)
{
    // Types are registered before loading because the scene refers to its component types by name.
    RegisterRenderTypes();
    World world;
    ASSERT_TRUE(world.LoadSceneFromText(
        R"({"nodes": [{"name": "Gun", "components": [{"type": "AudioSource",
            "fields": {"m_clip": {"name": "Shot", "length": 0.4}, "m_volume": 0.9}}]}]})",
        "audio"));
    const auto* source = world.FindByName("Gun")->GetComponent<AudioSource>();
    ASSERT_TRUE(source->m_clip);
    EXPECT_EQ(source->m_clip->Name(), "Shot");
    EXPECT_FLOAT_EQ(source->m_clip->Length(), 0.4f);

    // Opened only after the good load, so the exact list below holds nothing but the failing
    // load's single message, which names the scene, node, component and field.
    LogCapture capture;
    EXPECT_FALSE(world.LoadSceneFromText(
        R"({"nodes": [{"name": "Gun", "components": [{"type": "AudioSource",
            "fields": {"m_clip": {"name": "Shot", "length": -1}}}]}]})",
        "audio"));
    EXPECT_EQ(capture.Texts(LogLevel::Error),
              (std::vector<std::string>{"Scene 'audio': node 'Gun', component 'AudioSource', field 'm_clip': "
                                        "audio clip length must not be negative, got -1"}));
}

}  // namespace
}  // namespace engine::test
