#pragma once
// The city run's pictures, drawn on the apps' canvas:
//   map.png       top-down: the ground, streets and crosswalks, buildings and walls, the
//                 player's path, the strollers at each recorded instant; beside it the crossing
//                 at each instant: cars, pedestrians and the lamps' states;
//   timeline.png  the mission events, the strollers walking and their mean speed, and the
//                 pedestrians waiting at the curbs, over time.

#include <filesystem>
#include <string>

namespace orvocity
{

class CityRun;

class CityPictures
{
public:
    // False with a reason when a file cannot be written.
    static bool WriteMap(const CityRun& a_run, const std::filesystem::path& a_file, std::string& a_why);
    static bool WriteTimeline(const CityRun& a_run, const std::filesystem::path& a_file, std::string& a_why);
};

}  // namespace orvocity
