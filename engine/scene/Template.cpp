/*
 * Loads, checks and instantiates node trees that are created anew each time. Load stages a scene
 * file to validate it and keeps just its name and path; Instantiate reads that file again through
 * World::InstantiateScene, or calls the builder if there is one. The field codec reaches Load
 * through the AssetRegistry, so a bad file fails the field that names it.
 */
#include "engine/scene/Template.h"

#include <typeindex>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/World.h"

namespace engine
{

std::shared_ptr<Template> Template::Load(const std::filesystem::path& a_file, std::string& a_error)
{
    // Stage the whole file in a scratch World: the loader checks everything a real
    // instantiation would, and nothing is committed. Its one error line becomes our reason.
    World scratch;
    // The loader refers to scratch, so it is declared after it and destroyed before it.
    SceneLoader loader(scratch);
    bool built = false;
    {
        LogCapture capture;
        built = loader.Build(a_file);
        if (!built)
        {
            const auto lines = capture.Lines();
            a_error = lines.empty() ? "the file is not a valid scene" : lines.front().text;
        }
    }
    if (!built)
    {
        return nullptr;
    }
    int roots = 0;
    // Staged nodes include children, so the ones without a parent are counted; a file without
    // nodes fails below with 0.
    for (const auto& node : loader.StagedNodes())
    {
        roots += node->Parent() == nullptr ? 1 : 0;
    }
    if (roots != 1)
    {
        a_error = Str("a template has exactly one root node, this file has ", roots);
        return nullptr;
    }
    auto result = std::make_shared<Template>();
    result->m_name = a_file.stem().string();
    result->m_file = a_file;
    return result;
}

std::shared_ptr<Template> Template::FromFile(const std::filesystem::path& a_file)
{
    std::string error;
    std::shared_ptr<Template> result = Load(a_file, error);
    if (!result)
    {
        Log::Error(Str("Template '", a_file.string(), "': ", error));
    }
    return result;
}

Node* Template::Instantiate(World& a_world, const Vec3& a_position, const Quat& a_rotation, Node* a_parent) const
{
    Node* root = nullptr;
    if (m_builder)
    {
        root = &m_builder(a_world, a_parent);
    }
    else if (!m_file.empty())
    {
        std::vector<Node*> roots;
        // Placing runs inside the commit, before the first OnCreate, so those hooks already see
        // the final position. A builder's tree is moved after the builder has returned.
        const auto place = [&](Node& a_root) { a_root.SetPositionAndRotation(a_position, a_rotation); };
        if (!a_world.InstantiateScene(m_file, a_parent, &roots, place) || roots.size() != 1)
        {
            return nullptr;
        }
        return roots.front();
    }
    else
    {
        Log::Error(Str("Template '", m_name, "' has neither a file nor a builder"));
        return nullptr;
    }
    root->SetPositionAndRotation(a_position, a_rotation);
    return root;
}

bool FieldCodec<std::shared_ptr<Template>>::Read(const AuthoredValue& a_value, std::shared_ptr<Template>& a_out,
                                                 FieldContext& a_context, std::string& a_error)
{
    if (a_value.IsNull())
    {
        a_out.reset();
        return true;
    }
    if (a_value.Kind() != AuthoredValue::EKind::String)
    {
        a_error = detail::Expected("template path (string)", a_value);
        return false;
    }
    // Registered on first use: templates are part of every scene file, not of one module.
    if (!AssetRegistry::HasLoader<Template>())
    {
        AssetRegistry::RegisterLoader<Template>(&Template::Load);
    }
    // The asset comes back without its type; the cast below relies on the Template type index
    // given here. On failure a_out keeps its old value.
    std::shared_ptr<void> asset = a_context.LoadAsset(std::type_index(typeid(Template)), a_value.AsString(), a_error);
    if (!asset)
    {
        return false;
    }
    a_out = std::static_pointer_cast<Template>(asset);
    return true;
}

}  // namespace engine
