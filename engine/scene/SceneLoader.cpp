/*
 * Turns a JSON scene into nodes, components and layer names held by the loader, apart from the
 * running world. The text is parsed, converted to a tree of AuthoredValue and worked through in
 * two passes: the first creates the nodes with their components, the second fills in component
 * fields. A Context carries the lookup tables and the error of one build. The first problem stops
 * the work; BuildFromText then logs it and empties the loader's lists, so a failed build leaves
 * nothing staged.
 */
#include "engine/scene/SceneLoader.h"

#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/World.h"

namespace engine
{
namespace
{
using Json = nlohmann::json;

// Recursive. Null and the other kinds without a case of their own come out as a default
// AuthoredValue.
AuthoredValue Convert(const Json& a_json)
{
    switch (a_json.type())
    {
        case Json::value_t::boolean:
            return AuthoredValue::MakeBool(a_json.get<bool>());
        case Json::value_t::number_integer:
            return AuthoredValue::MakeInteger(a_json.get<std::int64_t>());
        case Json::value_t::number_unsigned:
        {
            // nlohmann's parser stores non-negative integers as unsigned, so an ordinary 5 arrives
            // here and becomes an integer. Only values above INT64_MAX turn into a double:
            // 9223372036854775807 stays an integer, 9223372036854775808 does not.
            const auto value = a_json.get<std::uint64_t>();
            return value <= static_cast<std::uint64_t>(INT64_MAX)
                       ? AuthoredValue::MakeInteger(static_cast<std::int64_t>(value))
                       : AuthoredValue::MakeNumber(static_cast<double>(value));
        }
        case Json::value_t::number_float:
            return AuthoredValue::MakeNumber(a_json.get<double>());
        case Json::value_t::string:
            return AuthoredValue::MakeString(a_json.get<std::string>());
        case Json::value_t::array:
        {
            std::vector<AuthoredValue> items;
            items.reserve(a_json.size());
            for (const Json& item : a_json)
            {
                items.push_back(Convert(item));
            }
            return AuthoredValue::MakeArray(std::move(items));
        }
        case Json::value_t::object:
        {
            std::vector<std::pair<std::string, AuthoredValue>> members;
            // nlohmann::json keeps object members sorted by key, so they are passed on in that
            // order, not in the file's.
            for (const auto& [key, value] : a_json.items())
            {
                members.emplace_back(key, Convert(value));
            }
            return AuthoredValue::MakeObject(std::move(members));
        }
        default:
            return {};
    }
}

// A component waiting for its fields once every node exists.
struct PendingFields
{
    // Stays valid while the node's component vector grows: the vector moves its unique_ptrs, not
    // the objects.
    Component* component;
    const ComponentType* type;
    std::string where;
    // Points into the AuthoredValue tree given to Context::Build, which therefore has to outlive
    // the pending list.
    const AuthoredValue* fields;
};
}  // namespace

// The state of one build, and the FieldContext through which field readers resolve node references
// and load assets. It writes straight into private members of Node and Component instead of
// calling SetParent, SetLayer or AttachComponent, since the objects are only staged.
class SceneLoader::Context : public FieldContext
{
public:
    Context(SceneLoader& a_loader, std::string_view a_name, std::filesystem::path a_baseDirectory)
        : m_loader(a_loader), m_name(a_name), m_baseDirectory(std::move(a_baseDirectory))
    {
    }

    // Stages everything; false with m_error set.
    bool Build(const AuthoredValue& a_root)
    {
        if (a_root.Kind() != AuthoredValue::EKind::Object)
        {
            return Fail("", Str("the top level must be an object, got ", a_root.KindName()));
        }
        // Unknown keys fail the build here as well as in nodes, components and fields, so a
        // misspelt key is reported instead of being ignored.
        for (const auto& [key, value] : a_root.Members())
        {
            if (key != "layers" && key != "nodes")
            {
                return Fail("", Str("unknown key '", key, "'"));
            }
        }
        if (const AuthoredValue* layers = a_root.Member("layers"); layers != nullptr && !ReadLayers(*layers))
        {
            return false;
        }
        const AuthoredValue* nodes = a_root.Member("nodes");
        if (nodes == nullptr || nodes->Kind() != AuthoredValue::EKind::Array)
        {
            return Fail("", "'nodes' must be an array");
        }
        // ReadNode goes depth-first, parents before children, so m_nodes and m_pending end up in
        // that order too.
        for (const AuthoredValue& node : nodes->Items())
        {
            if (!ReadNode(node, nullptr, ""))
            {
                return false;
            }
        }
        // References may point anywhere in the file, so fields are set once every node exists.
        for (const PendingFields& pending : m_pending)
        {
            if (!ReadFields(pending))
            {
                return false;
            }
        }
        return true;
    }

    const std::string& Error() const { return m_error; }

    // An id wins over a path: if one node has the id "Car" and another is a root named Car, the
    // reference "Car" gives the first. The tables are complete only once the node pass is over.
    Node* ResolveNode(const std::string& a_reference, std::string& a_error) override
    {
        if (const auto it = m_ids.find(a_reference); it != m_ids.end())
        {
            return it->second;
        }
        const auto [first, last] = m_paths.equal_range(a_reference);
        if (first == last)
        {
            a_error = Str("no node '", a_reference, "' in the scene");
            return nullptr;
        }
        // Two children named Wheel under Car share the path "Car/Wheel". The scene still loads
        // with both; only a reference by that path fails, and giving the wanted node an id
        // resolves it.
        if (std::next(first) != last)
        {
            a_error = Str("node path '", a_reference, "' is ambiguous");
            return nullptr;
        }
        return first->second;
    }

    std::span<const std::unique_ptr<Component>> ComponentsOf(const Node& a_node) override
    {
        return a_node.Components();
    }

    // Gives the full path, such as "Car/Wheel", for a node of this scene, as a bare name may occur
    // many times. The view points into m_pathOf or the node's own name, so it must not outlive
    // them.
    std::string_view NodeName(const Node& a_node) override
    {
        const auto it = m_pathOf.find(&a_node);
        return it != m_pathOf.end() ? std::string_view(it->second) : std::string_view(a_node.Name());
    }

    std::shared_ptr<void> LoadAsset(std::type_index a_type, const std::string& a_path,
                                    std::string& a_error) override
    {
        // Relative asset paths start at m_baseDirectory: with "levels" as the base, "car.mesh" is
        // looked up as "levels/car.mesh".
        const std::filesystem::path path = m_baseDirectory / a_path;
        std::string reason;
        std::shared_ptr<void> asset = m_loader.m_world.Assets().LoadErased(a_type, path, reason);
        if (!asset)
        {
            a_error = Str("cannot load asset '", a_path, "': ", reason);
        }
        return asset;
    }

private:
    // Returns false so that a caller can record the problem and leave in one statement. With
    // a_where given the text reads Scene 'city': node 'Car': problem; an empty a_where drops the
    // middle part.
    bool Fail(const std::string& a_where, const std::string& a_problem)
    {
        m_error = a_where.empty() ? Str("Scene '", m_name, "': ", a_problem)
                                  : Str("Scene '", m_name, "': ", a_where, ": ", a_problem);
        return false;
    }

    bool ReadLayers(const AuthoredValue& a_layers)
    {
        if (a_layers.Kind() != AuthoredValue::EKind::Object)
        {
            return Fail("",
                        Str("'layers' must be an object of \"index\": \"name\", got ", a_layers.KindName()));
        }
        for (const auto& [key, value] : a_layers.Members())
        {
            int index = -1;
            // The whole key must be a number. For "7" the read reaches the end of the text and
            // sets eof; "7x" leaves the x unread and is refused, as are "" (nothing to read) and
            // "-1" (below zero).
            std::istringstream stream(key);
            stream >> index;
            if (!stream || !stream.eof() || index < 0 || index >= World::k_layerCount)
            {
                return Fail("", Str("layer index '", key, "' is not in 0..31"));
            }
            if (value.Kind() != AuthoredValue::EKind::String)
            {
                return Fail("", Str("layer ", index, ": expected string, got ", value.KindName()));
            }
            m_loader.m_layerNames.emplace_back(index, value.AsString());
        }
        return true;
    }

    // Creates one node, reads its own keys, then its components, then its children by recursion. A
    // root has a null a_parent and an empty a_parentPath. The node enters m_nodes before its keys
    // are checked, so after a failure it stays there until BuildFromText clears the list.
    bool ReadNode(const AuthoredValue& a_value, Node* a_parent, const std::string& a_parentPath)
    {
        const std::string inParent =
            a_parentPath.empty() ? "a root node" : Str("a child of node '", a_parentPath, "'");
        if (a_value.Kind() != AuthoredValue::EKind::Object)
        {
            return Fail("", Str(inParent, " must be an object, got ", a_value.KindName()));
        }
        const AuthoredValue* name = a_value.Member("name");
        if (name == nullptr || name->Kind() != AuthoredValue::EKind::String)
        {
            return Fail("", Str(inParent, " has no \"name\" string"));
        }
        const std::string path =
            a_parentPath.empty() ? name->AsString() : a_parentPath + "/" + name->AsString();
        const std::string where = Str("node '", path, "'");

        // Plain new, because Node's constructor is private and std::make_unique could not reach
        // it.
        auto owned = std::unique_ptr<Node>(new Node(m_loader.m_world, name->AsString()));
        Node& node = *owned;
        m_loader.m_nodes.push_back(std::move(owned));
        if (a_parent != nullptr)
        {
            // Both directions are set together so that Parent() and Children() agree. These are
            // plain pointers; m_nodes owns every staged node, root or child.
            node.m_parent = a_parent;
            a_parent->m_children.push_back(&node);
        }
        m_paths.emplace(path, &node);
        m_pathOf.emplace(&node, path);

        NullContext plain;
        for (const auto& [key, value] : a_value.Members())
        {
            std::string error;
            bool ok = true;
            // The name is already read; components and children wait until the loop is done, so
            // the node's own values are set before anything is built on it.
            if (key == "name" || key == "components" || key == "children")
            {
                continue;
            }
            if (key == "id")
            {
                if (value.Kind() != AuthoredValue::EKind::String)
                {
                    return Fail(where, Str("\"id\": expected string, got ", value.KindName()));
                }
                if (!m_ids.emplace(value.AsString(), &node).second)
                {
                    return Fail(where, Str("id '", value.AsString(), "' is used twice"));
                }
            }
            else if (key == "tag")
            {
                ok = FieldCodec<std::string>::Read(value, node.m_tag, plain, error);
            }
            else if (key == "layer")
            {
                // Read first, checked after: LayerBit shifts by this number, so a value out of
                // range must not get through. A bad value left in the node does not matter, as the
                // failure discards the node.
                ok = FieldCodec<int>::Read(value, node.m_layer, plain, error);
                if (ok && (node.m_layer < 0 || node.m_layer >= World::k_layerCount))
                {
                    ok = false;
                    error = Str("layer ", node.m_layer, " is not in 0..31");
                }
            }
            else if (key == "active")
            {
                ok = FieldCodec<bool>::Read(value, node.m_activeSelf, plain, error);
            }
            else if (key == "position")
            {
                ok = FieldCodec<Vec3>::Read(value, node.m_localPosition, plain, error);
            }
            else if (key == "rotation")
            {
                ok = FieldCodec<Quat>::Read(value, node.m_localRotation, plain, error);
            }
            else if (key == "scale")
            {
                ok = FieldCodec<Vec3>::Read(value, node.m_localScale, plain, error);
            }
            else
            {
                return Fail(where, Str("unknown key '", key, "'"));
            }
            if (!ok)
            {
                return Fail(where, Str("\"", key, "\": ", error));
            }
        }

        if (const AuthoredValue* components = a_value.Member("components"))
        {
            if (components->Kind() != AuthoredValue::EKind::Array)
            {
                return Fail(where, Str("\"components\": expected array, got ", components->KindName()));
            }
            for (const AuthoredValue& component : components->Items())
            {
                if (!ReadComponent(component, node, where))
                {
                    return false;
                }
            }
        }
        if (const AuthoredValue* children = a_value.Member("children"))
        {
            if (children->Kind() != AuthoredValue::EKind::Array)
            {
                return Fail(where, Str("\"children\": expected array, got ", children->KindName()));
            }
            for (const AuthoredValue& child : children->Items())
            {
                if (!ReadNode(child, &node, path))
                {
                    return false;
                }
            }
        }
        return true;
    }

    // Creates the component and attaches it with its fields still as created; ReadFields sets them
    // in the second pass. The order in the array becomes the creation order on the node, which
    // lookups and hooks follow.
    bool ReadComponent(const AuthoredValue& a_value, Node& a_node, const std::string& a_where)
    {
        if (a_value.Kind() != AuthoredValue::EKind::Object)
        {
            return Fail(a_where, Str("a component must be an object, got ", a_value.KindName()));
        }
        const AuthoredValue* typeName = a_value.Member("type");
        if (typeName == nullptr || typeName->Kind() != AuthoredValue::EKind::String)
        {
            return Fail(a_where, "a component has no \"type\" string");
        }
        const std::string where = Str(a_where, ", component '", typeName->AsString(), "'");
        const ComponentType* type = ComponentRegistry::Find(typeName->AsString());
        if (type == nullptr)
        {
            return Fail(a_where, Str("unknown component type '", typeName->AsString(), "'"));
        }
        std::unique_ptr<Component> component = type->create();
        component->m_node = &a_node;
        const AuthoredValue* fields = nullptr;
        for (const auto& [key, value] : a_value.Members())
        {
            if (key == "type")
            {
                continue;
            }
            if (key == "enabled")
            {
                if (value.Kind() != AuthoredValue::EKind::Bool)
                {
                    return Fail(where, Str("\"enabled\": expected bool, got ", value.KindName()));
                }
                component->m_enabledSelf = value.AsBool();
            }
            else if (key == "fields")
            {
                if (value.Kind() != AuthoredValue::EKind::Object)
                {
                    return Fail(where, Str("\"fields\": expected object, got ", value.KindName()));
                }
                fields = &value;
            }
            else
            {
                return Fail(where, Str("unknown key '", key, "'"));
            }
        }
        Component& ref = *component;
        a_node.m_components.push_back(std::move(component));
        // Without "fields" the component keeps the values it was created with and skips the second
        // pass.
        if (fields != nullptr)
        {
            m_pending.push_back({&ref, type, where, fields});
        }
        return true;
    }

    // Touches only the fields named in the file. Passing *this lets a reader resolve references
    // against the finished tables. An error is placed down to the field, as in node 'Car',
    // component 'Engine', field 'mass'.
    bool ReadFields(const PendingFields& a_pending)
    {
        for (const auto& [name, value] : a_pending.fields->Members())
        {
            const FieldInfo* field = a_pending.type->fields.Find(name);
            if (field == nullptr)
            {
                return Fail(a_pending.where, Str("unknown field '", name, "'"));
            }
            std::string error;
            if (!field->read(*a_pending.component, value, *this, error))
            {
                return Fail(Str(a_pending.where, ", field '", name, "'"), error);
            }
        }
        return true;
    }

    // For node keys, which hold no references.
    class NullContext : public FieldContext
    {
    public:
        // A reader that asks for a node here gets an error instead of a lookup in half-filled
        // tables.
        Node* ResolveNode(const std::string&, std::string& a_error) override
        {
            a_error = "no references here";
            return nullptr;
        }
        std::span<const std::unique_ptr<Component>> ComponentsOf(const Node& a_node) override
        {
            return a_node.Components();
        }
        std::string_view NodeName(const Node& a_node) override { return a_node.Name(); }
        std::shared_ptr<void> LoadAsset(std::type_index, const std::string&, std::string& a_error) override
        {
            a_error = "no assets here";
            return nullptr;
        }
    };

    SceneLoader& m_loader;
    std::string m_name;
    std::filesystem::path m_baseDirectory;
    std::string m_error;
    std::map<std::string, Node*, std::less<>> m_ids;
    std::multimap<std::string, Node*, std::less<>> m_paths;
    // The reverse of m_paths. Map entries do not move on insertion, so views handed out by
    // NodeName stay valid as it grows.
    std::map<const Node*, std::string> m_pathOf;
    std::vector<PendingFields> m_pending;
};

SceneLoader::SceneLoader(World& a_world) : m_world(a_world)
{
}

SceneLoader::~SceneLoader() = default;

bool SceneLoader::Build(const std::filesystem::path& a_file)
{
    std::string text;
    std::string error;
    if (!ReadFileContents(a_file, text, error, k_maxTextFileBytes))
    {
        Log::Error(Str("Scene '", a_file.generic_string(), "': ", error));
        return false;
    }
    // The scene's own folder becomes the base for its assets: "levels/city.json" gives "levels".
    return BuildFromText(text, a_file.generic_string(), a_file.parent_path());
}

bool SceneLoader::BuildFromText(std::string_view a_text, std::string_view a_name,
                                const std::filesystem::path& a_baseDirectory)
{
    m_nodes.clear();
    m_layerNames.clear();
    Json json;
    std::string error;
    if (!ParseJson(a_text, json, error))
    {
        Log::Error(Str("Scene '", a_name, "': ", error));
        return false;
    }
    // Declared before context and so destroyed after it, as the pending list points into this
    // tree.
    const AuthoredValue root = Convert(json);
    Context context(*this, a_name, a_baseDirectory);
    if (!context.Build(root))
    {
        // Nothing half-built survives: the staged objects were never part of the world.
        m_nodes.clear();
        m_layerNames.clear();
        // The message is the context's own string, so it survives the clearing above. The node
        // pointers in the context's tables do not, and must not be followed from here on.
        Log::Error(context.Error());
        return false;
    }
    return true;
}

}  // namespace engine
