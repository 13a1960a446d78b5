// The viewer in a window: 120 frames of the demo with the inspector, on SDL's offscreen video
// driver (Mesa's software OpenGL, no display needed), and the screenshot it writes read back.
// Skips where no OpenGL 3.3 context can be made (the viewer's exit code 4).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stb_image.h>

namespace
{
constexpr int k_noDisplay = 4;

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

// Pixels within a_tolerance of a colour on every channel.
int CountNear(const unsigned char* a_rgb, int a_pixels, int a_r, int a_g, int a_b, int a_tolerance)
{
    int count = 0;
    for (int i = 0; i < a_pixels; ++i)
    {
        const unsigned char* p = a_rgb + 3 * i;
        count += std::abs(p[0] - a_r) <= a_tolerance && std::abs(p[1] - a_g) <= a_tolerance &&
                         std::abs(p[2] - a_b) <= a_tolerance
                     ? 1
                     : 0;
    }
    return count;
}

TEST(ViewerSmoke, DrawsOneHundredTwentyFramesOfTheDemoAndWritesTheScreenshot)
{
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("orvo-viewer-smoke-" + std::to_string(::getpid()) + ".png");
    std::filesystem::remove(shot);
    std::string output;
    const int code = RunViewer("--frames 120 --width 960 --height 540 --threads 2 --screenshot " + shot.string(), output);
    if (code == k_noDisplay)
    {
        GTEST_SKIP() << "no OpenGL 3.3 context can be made here (SDL offscreen driver with Mesa): " << output;
    }
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
    EXPECT_NE(output.find("120 frames at 960x540"), std::string::npos) << output;

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* rgb = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << shot;
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    const int pixels = width * height;
    // The floor grid's lines (unlit), the inspector's dark panel, and the character's orange
    // bones lit from above (any shade from shadow to full light).
    EXPECT_GT(CountNear(rgb, pixels, 87, 92, 102, 4), 2000) << "no floor grid";
    int orange = 0;
    for (int i = 0; i < pixels; ++i)
    {
        const unsigned char* p = rgb + 3 * i;
        orange += p[0] > 120 && p[0] > p[1] + 40 && p[1] > p[2] + 30 ? 1 : 0;
    }
    EXPECT_GT(orange, 150) << "no character drawn";
    EXPECT_GT(CountNear(rgb, pixels, 15, 15, 15, 6), pixels / 20) << "no inspector panel";
    stbi_image_free(rgb);
    std::filesystem::remove(shot);
}

// The traffic crossing: its signal lenses glow in their emission colours (pure red and green,
// drawn unlit), some heads red and some green two seconds in.
TEST(ViewerSmoke, DrawsTheCrossingsLitLensesInTheirEmissionColours)
{
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("orvo-viewer-crossing-" + std::to_string(::getpid()) + ".png");
    std::string output;
    const int code =
        RunViewer("--crossing standard --frames 120 --width 960 --height 540 --screenshot " + shot.string(), output);
    if (code == k_noDisplay)
    {
        GTEST_SKIP() << "no OpenGL 3.3 context can be made here (SDL offscreen driver with Mesa): " << output;
    }
    ASSERT_EQ(code, 0) << output;
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* rgb = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << shot;
    EXPECT_GT(CountNear(rgb, width * height, 255, 0, 0, 15), 10) << "no lit red lens";
    EXPECT_GT(CountNear(rgb, width * height, 0, 255, 0, 15), 10) << "no lit green lens";
    stbi_image_free(rgb);
    std::filesystem::remove(shot);
}

// The city level with its player: the run goes (no error), the signal heads glow and the HUD's
// status line shows where the player is.
TEST(ViewerSmoke, DrawsTheCityLevel)
{
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("orvo-viewer-city-" + std::to_string(::getpid()) + ".png");
    std::string output;
    const int code = RunViewer(
        "--city --frames 10 --width 640 --height 360 --camera 225 30 16 --threads 2 --screenshot " + shot.string(),
        output);
    if (code == k_noDisplay)
    {
        GTEST_SKIP() << "no OpenGL 3.3 context can be made here (SDL offscreen driver with Mesa): " << output;
    }
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* rgb = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << shot;
    EXPECT_GT(CountNear(rgb, width * height, 255, 0, 0, 15), 10) << "no lit red lens";
    EXPECT_GT(CountNear(rgb, width * height, 255, 255, 255, 10), 20) << "no status line";
    stbi_image_free(rgb);
    std::filesystem::remove(shot);
}

TEST(ViewerSmoke, RefusesABadInputProfileBeforeOpeningAWindow)
{
    std::string output;
    EXPECT_EQ(RunViewer("--profile /nonexistent/profile.json", output), 2);
    EXPECT_NE(output.find("Input profile '/nonexistent/profile.json': cannot read the file"), std::string::npos)
        << output;
}

}  // namespace
