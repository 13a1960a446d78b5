#include "tools/baker/bake/ManifestLoader.h"

namespace OrvoBake
{

// This build has no clip importer (the animation runtime's import library is absent).
bool ManifestLoader::ImportClip(const std::filesystem::path&, bool, ImportedClip&, std::string& a_why)
{
    a_why = "no clip importer in this build";
    return false;
}

}  // namespace OrvoBake
