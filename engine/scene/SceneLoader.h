#pragma once
// Reads a scene file into a staging area; the World commits it only when all of it is valid.
//
// Format (JSON):
//   {
//     "layers": {"8": "Ground", "9": "Obstacle"},            optional layer names
//     "nodes": [                                              root nodes, in creation order
//       {
//         "name": "Hero",                                     required
//         "id": "hero",                                       optional, unique in the file
//         "tag": "Player", "layer": 10, "active": true,       optional
//         "position": [0, 0, 0], "rotation": [0, 90, 0],      local; rotation as for Quat fields
//         "scale": [1, 1, 1],
//         "components": [
//           {"type": "FrameProbe", "enabled": true, "fields": {"m_label": "a"}}
//         ],
//         "children": [ ...nodes... ]
//       }
//     ]
//   }
// Node references (Handle fields) name a node by its "id", or else by its path of names from a
// root ("Hero/Hips"), which must be unique. Creation order is the file's order, pre-order.
//
// Errors, each exactly one line and nothing is created:
//   "Scene 'F': not valid JSON at line L, column C"
//   "Scene 'F': cannot read the file"
//   "Scene 'F': <where>: <problem>", where <where> is "node 'N'" or "node 'N', component 'T'"
//   or "node 'N', component 'T', field 'M'" (N is the node's path of names).
// A field absent from the file keeps the component's default.
//
// Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/AuthoredValue.h"
#include "engine/scene/Node.h"

namespace engine
{

class World;

class SceneLoader
{
public:
    explicit SceneLoader(World& a_world);
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Reads and stages a file. False after logging one error line; the staging is then empty.
    bool Build(const std::filesystem::path& a_file);
    // The same from text; a_name stands for the file in messages, a_baseDirectory resolves
    // relative asset paths.
    bool BuildFromText(std::string_view a_text, std::string_view a_name,
                       const std::filesystem::path& a_baseDirectory);

    // The staged nodes in creation order; the World takes them over on commit.
    std::vector<std::unique_ptr<Node>>& StagedNodes() { return m_nodes; }
    const std::vector<std::pair<int, std::string>>& LayerNames() const { return m_layerNames; }

private:
    class Context;

    World& m_world;
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<std::pair<int, std::string>> m_layerNames;
};

}  // namespace engine
