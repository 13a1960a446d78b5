// The viewer in a window: the demo with the inspector, the crossing and the city level drawn for
// a few frames on SDL's offscreen video driver (Mesa's software OpenGL, no display needed), and
// the screenshots they write read back. Skips where no OpenGL 3.3 context can be made (the
// viewer's exit code 4).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image.h>

namespace
{
constexpr int k_noDisplay = 4;
constexpr const char* k_noDisplayWhy = "no OpenGL 3.3 context can be made here (SDL offscreen driver with Mesa): ";

// Under AddressSanitizer the leak check is off for the viewer's process: Mesa's software driver
// keeps allocations to the end, and once SDL has unloaded it they are reported from an unknown
// module, which no suppression can tell from ours. Memory errors are still caught there; leaks
// of the viewer's own parts are checked by the in-process tests.
int RunViewer(const std::string& a_arguments, std::string& a_output)
{
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                                std::string(ORVO_VIEWER) + " " + a_arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return -1;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        a_output += buffer;
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run that writes a screenshot, and the picture it wrote.
struct Shot
{
    int code = -1;
    std::string output;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    int Pixels() const { return width * height; }
    // Pixels within a_tolerance of a colour on every channel.
    int CountNear(int a_r, int a_g, int a_b, int a_tolerance) const
    {
        int count = 0;
        for (int i = 0; i < Pixels(); ++i)
        {
            const unsigned char* p = rgb.data() + 3 * i;
            count += std::abs(p[0] - a_r) <= a_tolerance && std::abs(p[1] - a_g) <= a_tolerance &&
                             std::abs(p[2] - a_b) <= a_tolerance
                         ? 1
                         : 0;
        }
        return count;
    }
};

Shot Render(const std::string& a_name, const std::string& a_arguments)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvo-viewer-" + a_name + "-" + std::to_string(::getpid()) + ".png");
    std::filesystem::remove(file);
    Shot shot;
    shot.code = RunViewer(a_arguments + " --screenshot " + file.string(), shot.output);
    int channels = 0;
    if (unsigned char* rgb = stbi_load(file.string().c_str(), &shot.width, &shot.height, &channels, 3))
    {
        shot.rgb.assign(rgb, rgb + 3 * shot.width * shot.height);
        stbi_image_free(rgb);
    }
    std::filesystem::remove(file);
    return shot;
}

TEST(ViewerSmoke, DrawsOneHundredTwentyFramesOfTheDemoAndWritesTheScreenshot)
{
    const Shot shot = Render("demo", "--frames 120 --width 960 --height 540 --threads 2");
    if (shot.code == k_noDisplay)
    {
        GTEST_SKIP() << k_noDisplayWhy << shot.output;
    }
    ASSERT_EQ(shot.code, 0) << shot.output;
    EXPECT_EQ(shot.output.find("error"), std::string::npos) << shot.output;
    EXPECT_EQ(shot.output.find("warning"), std::string::npos) << shot.output;
    EXPECT_NE(shot.output.find("120 frames at 960x540"), std::string::npos) << shot.output;
    ASSERT_EQ(shot.width, 960);
    ASSERT_EQ(shot.height, 540);
    // The floor grid's lines (unlit), the inspector's dark panel, and the character's orange
    // bones lit from above (any shade from shadow to full light).
    EXPECT_GT(shot.CountNear(87, 92, 102, 4), 2000) << "no floor grid";
    int orange = 0;
    for (int i = 0; i < shot.Pixels(); ++i)
    {
        const unsigned char* p = shot.rgb.data() + 3 * i;
        orange += p[0] > 120 && p[0] > p[1] + 40 && p[1] > p[2] + 30 ? 1 : 0;
    }
    EXPECT_GT(orange, 150) << "no character drawn";
    EXPECT_GT(shot.CountNear(15, 15, 15, 6), shot.Pixels() / 20) << "no inspector panel";
}

// The traffic crossing: its signal lenses glow in their emission colours (pure red and green,
// drawn unlit), some heads red and some green two seconds in.
TEST(ViewerSmoke, DrawsTheCrossingsLitLensesInTheirEmissionColours)
{
    const Shot shot = Render("crossing", "--crossing standard --frames 120 --width 960 --height 540");
    if (shot.code == k_noDisplay)
    {
        GTEST_SKIP() << k_noDisplayWhy << shot.output;
    }
    ASSERT_EQ(shot.code, 0) << shot.output;
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_GT(shot.CountNear(255, 0, 0, 15), 10) << "no lit red lens";
    EXPECT_GT(shot.CountNear(0, 255, 0, 15), 10) << "no lit green lens";
}

// The city level with the free camera over the crossing: the run goes (no error), the signal
// heads glow and the HUD's texts are drawn.
TEST(ViewerSmoke, DrawsTheCityLevel)
{
    const Shot shot = Render(
        "city", "--city --free-camera --frames 10 --width 640 --height 360 --camera 225 30 16 --threads 2");
    if (shot.code == k_noDisplay)
    {
        GTEST_SKIP() << k_noDisplayWhy << shot.output;
    }
    ASSERT_EQ(shot.code, 0) << shot.output;
    EXPECT_EQ(shot.output.find("error"), std::string::npos) << shot.output;
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_GT(shot.CountNear(255, 0, 0, 15), 10) << "no lit red lens";
}

TEST(ViewerSmoke, RefusesABadInputProfileBeforeOpeningAWindow)
{
    std::string output;
    EXPECT_EQ(RunViewer("--profile /nonexistent/profile.json", output), 2);
    EXPECT_NE(output.find("Input profile '/nonexistent/profile.json': cannot read the file"), std::string::npos)
        << output;
}

}  // namespace
