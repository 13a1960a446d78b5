#pragma once
// The demo's two pictures, drawn on the apps' canvas:
//   path.png      top-down: obstacles, the desired path (the stick's velocity integrated), the
//                 achieved root path, markers where a new pose was chosen, skeleton snapshots
//                 every second and a legend;
//   timeline.png  desired and achieved speed, the search cost of each winner, and the playback
//                 slot weights over time, with the stick timeline's labels.

#include <filesystem>
#include <string>
#include <vector>

#include "apps/demo/DemoCharacter.h"
#include "apps/demo/DemoLevel.h"
#include "apps/demo/StickTimeline.h"

namespace orvodemo
{

struct PictureInput
{
    const DemoLevel* level = nullptr;
    const DemoCharacter* traced = nullptr;          // the character whose trace is drawn
    std::vector<engine::Vec3> otherFinalPositions;  // the rest of a crowd
    const StickTimeline* stick = nullptr;
    std::string title;     // first line of the picture
    std::string subtitle;  // figures
};

class DemoPictures
{
public:
    // False with a reason when a file cannot be written.
    static bool WritePath(const PictureInput& a_input, const std::filesystem::path& a_file,
                          std::string& a_why);
    static bool WriteTimeline(const PictureInput& a_input, const std::filesystem::path& a_file,
                              std::string& a_why);
};

}  // namespace orvodemo
