#include "tools/baker/bake/ManifestLoader.h"

namespace OrvoBake
{

// The runtime's clip importer is not linked into this build yet.
bool ManifestLoader::ImportClip(const std::filesystem::path&, BakeClip&, std::string& a_why)
{
    a_why = "no clip importer in this build";
    return false;
}

}  // namespace OrvoBake
