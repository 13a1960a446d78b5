#pragma once
// Running actions of the built-in character, played only through their events:
//   - jump: a running leap at 3.5 m/s, off the left foot, about 0.5 s in the air and 0.3 m up,
//     landing on the left foot (the contact: the root's ground point at the touchdown);
//   - slide: from a run, down onto the hips along the ground, slowing from 3.5 to about 1.3 m/s,
//     and back up into the run (the contact: the root's ground point at the lowest).
// Both start and end in the run so that the search can carry on from either end.

namespace OrvoBake
{

class ClipBuilder;

inline constexpr const char* k_jumpClip = "jump";
inline constexpr const char* k_slideClip = "slide";

void AddJump(ClipBuilder& a_b);
void AddSlide(ClipBuilder& a_b);

}  // namespace OrvoBake
