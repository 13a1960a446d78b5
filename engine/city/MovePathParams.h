#pragma once
// A request for one new pedestrian, queued at a spawn point. It carries nothing: its presence
// is the request.

namespace engine
{

struct MovePathParams
{
};

}  // namespace engine
