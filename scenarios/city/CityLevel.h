#pragma once
// Builds the city level's scene file: a junction of two streets with the standard traffic-light
// controller, its cars and pedestrians (the crossing scene), and around it the city: a walled
// compound of buildings north-east of the junction, a plaza south-west of it where the
// motion-matched strollers walk, blocks of houses in the other two corners, street lamps that
// switch off away from the player, a flickering lamp, the shadow distance and surface kinds.
//
// Layout (metres, y up, x east, z north): the streets are 8 m wide along x and z through the
// origin; sidewalks reach from 4 m to 9 m from a street's centre line. Quadrants beyond 9 m:
// north-east the compound, south-west the plaza, north-west and south-east house blocks.
// Layers as in the crossing scenes, plus Obstacle (walls and buildings) and Player.
//
// The generator is plain data building: the same options give the same text.

#include <string>

#include "engine/core/Vec3.h"

namespace engine
{
class PhysicsWorld;
}

namespace city
{

inline constexpr int k_obstacleLayer = 9;
inline constexpr int k_playerLayer = 10;
inline constexpr int k_enemyLayer = 11;
inline constexpr int k_hitBoxLayer = 12;
inline constexpr int k_itemLayer = 13;
inline constexpr int k_strollerLayer = 17;
inline constexpr int k_doorLayer = 18;  // door leaves: solid, but not part of the navigation mesh

// Half the side of the square ground, metres; the navigation mesh covers it.
inline constexpr float k_groundHalf = 60.0f;
// The plaza's walkable rectangle (x and z from k_plazaMin to k_plazaMax), inside its kerb.
inline constexpr float k_plazaMin = -52.0f;
inline constexpr float k_plazaMax = -11.0f;
// Strollers' start points in the file ("Strollers" node): as many as the benchmark runs.
inline constexpr int k_strollerPoints = 64;
// Where the player starts: the plaza's corner nearest the junction.
inline constexpr engine::Vec3 k_playerStart{-12.0f, 0.0f, -12.0f};

struct CityOptions
{
    int cars = 20;
    int pedestrians = 30;
    unsigned seed = 1;  // of the crossing pedestrians' crowd controllers
};

// The scene file text (JSON).
std::string BuildCityLevel(const CityOptions& a_options);

// The crossing's layer pairs, plus the player against hit boxes (its own are its children),
// strollers among themselves (the navigation crowd keeps them
// apart) and strollers against the crossing's pedestrians and cars (they never meet: the
// plaza has no street).
void ConfigureCityPhysics(engine::PhysicsWorld& a_physics);

}  // namespace city
