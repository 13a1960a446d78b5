#pragma once
// The Detour objects behind a NavMesh. Included only by engine/navigation sources, which include
// the Detour headers themselves.

#include "engine/navigation/NavMesh.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace engine
{

struct NavMesh::Impl
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;

    ~Impl();
};

}  // namespace engine
