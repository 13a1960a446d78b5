#pragma once
// The city run's pictures, drawn on the apps' canvas:
//   map.png       top-down: the ground, streets and crosswalks, buildings and walls, doors, the
//                 guards' patrol routes, the player's path coloured by outfit, the strollers and
//                 the guards with their sight cones at each recorded instant; beside it the
//                 crossing at each instant: cars, pedestrians and the lamps' states;
//   timeline.png  the mission events, guards alerted and down, the player's health, the
//                 strollers walking and their mean speed, and the pedestrians waiting at the
//                 curbs, over time.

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
