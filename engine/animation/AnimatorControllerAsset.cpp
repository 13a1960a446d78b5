/*
 * Turns the JSON text of an animator controller into an asset whose layers, states, transitions,
 * conditions and motions refer to each other by list index instead of by name. ReadFile loads the
 * text and builds resolvers that look beside it for clips and masks, Parse runs one
 * ControllerReader over the parsed JSON, and the reader fills the asset in a fixed order: clips,
 * masks, parameters, the names in the layers, the layer bodies, then curve bindings. That order
 * matters because later steps look up names stored by earlier ones. The first problem stops the
 * read, and its message travels up through a_error. The Find methods at the end turn names into
 * indices, and the reader uses two of them itself while it builds the lists.
 */
#include "engine/animation/AnimatorControllerAsset.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/animation/AnimationAssets.h"
#include "engine/animation/BodyMask.h"
#include "engine/animation/Clip.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/scene/AssetRegistry.h"

namespace engine
{

using Json = nlohmann::json;

// Builds an asset from parsed JSON. Every Read* returns false after writing the first problem
// (with the field's path) to m_error; nothing is kept on failure.
class ControllerReader
{
public:
    // Keeps references to all four arguments, so they must outlive the reader. Parse meets this by
    // holding the reader as a local that is gone before its own parameters are.
    ControllerReader(const std::string& a_file, const AnimatorControllerAsset::ClipResolver& a_clips,
                     const AnimatorControllerAsset::MaskResolver& a_masks, std::string& a_error)
        : m_file(a_file), m_clipResolver(a_clips), m_maskResolver(a_masks), m_error(a_error)
    {
    }

    // Runs the whole build on an asset that is expected to be empty, since the helpers append to
    // its lists and the indices they store count from the start of those lists. On false the asset
    // may be half filled and the caller has to drop it.
    bool Read(const Json& a_root, AnimatorControllerAsset& a_asset)
    {
        // Set before any helper runs, because the lookups and the list readers below reach the
        // asset through this pointer.
        m_asset = &a_asset;
        if (!a_root.is_object())
        {
            return Fail("", "the file must hold one JSON object");
        }
        if (!Keys(a_root, "", {"name", "clips", "masks", "parameters", "layers"}))
        {
            return false;
        }
        // The short-circuit order counts: layers refer to clips, masks and parameters by name, so
        // those three lists must be complete before a layer body is read.
        if (!OptionalString(a_root, "", "name", a_asset.m_name) || !ReadClips(a_root) || !ReadMasks(a_root) ||
            !ReadParameters(a_root))
        {
            return false;
        }
        const auto layers = a_root.find("layers");
        if (layers == a_root.end() || !layers->is_array() || layers->empty())
        {
            return Fail("layers", "must be a non-empty list of layers");
        }
        // Names first, so that transitions may name states listed after them.
        for (std::size_t i = 0; i < layers->size(); ++i)
        {
            if (!ReadLayerShape((*layers)[i], Str("layers[", i, "]")))
            {
                return false;
            }
        }
        for (std::size_t i = 0; i < layers->size(); ++i)
        {
            // The first pass appended exactly one layer for each JSON entry, so index i means the
            // same layer in both. This pass adds no layers, so the reference into m_layers stays
            // valid while the body is filled.
            if (!ReadLayerBody((*layers)[i], Str("layers[", i, "]"), a_asset.m_layers[i]))
            {
                return false;
            }
        }
        // Needs the finished clip and parameter lists, and cannot fail, so it comes after the last
        // check.
        BindCurves();
        return true;
    }

private:
    bool Fail(const std::string& a_where, const std::string& a_what)
    {
        m_error = a_where.empty() ? Str(m_file, ": ", a_what) : Str(m_file, ": ", a_where, ": ", a_what);
        return false;
    }

    // Extends a field path by one key: "layers[0]" and "mask" give "layers[0].mask", while at the
    // root, where the path is empty, the result is just "mask".
    static std::string Join(const std::string& a_where, std::string_view a_key)
    {
        return a_where.empty() ? std::string(a_key) : Str(a_where, ".", a_key);
    }

    // Unknown keys are errors: a misspelt field would otherwise be silently ignored.
    bool Keys(const Json& a_object, const std::string& a_where, std::initializer_list<std::string_view> a_known)
    {
        // Asking for it.key() is valid for JSON objects only, so callers make sure of the type
        // before they come here.
        for (auto it = a_object.begin(); it != a_object.end(); ++it)
        {
            if (std::find(a_known.begin(), a_known.end(), it.key()) == a_known.end())
            {
                return Fail(Join(a_where, it.key()), "unknown field");
            }
        }
        return true;
    }

    // The Optional* readers share one contract: an absent key succeeds and leaves a_out untouched,
    // so the default already in the struct stands. A key that is present with the wrong type, null
    // included, is an error.
    bool OptionalString(const Json& a_object, const std::string& a_where, const char* a_key, std::string& a_out)
    {
        const auto it = a_object.find(a_key);
        if (it == a_object.end())
        {
            return true;
        }
        if (!it->is_string())
        {
            return Fail(Join(a_where, a_key), "must be a string");
        }
        a_out = it->get<std::string>();
        return true;
    }

    bool RequiredName(const Json& a_object, const std::string& a_where, const char* a_key, std::string& a_out)
    {
        const auto it = a_object.find(a_key);
        // The type test must come before get, which throws on a value that is not a string.
        // Missing, mistyped and empty names share one message.
        if (it == a_object.end() || !it->is_string() || it->get<std::string>().empty())
        {
            return Fail(Join(a_where, a_key), "must be a non-empty string");
        }
        a_out = it->get<std::string>();
        return true;
    }

    bool OptionalNumber(const Json& a_object, const std::string& a_where, const char* a_key, float& a_out)
    {
        const auto it = a_object.find(a_key);
        if (it == a_object.end())
        {
            return true;
        }
        // The value is tested as a double before it is narrowed. 1e39, for example, is a finite
        // double but lies above the largest float, about 3.4e38, so it is refused here instead of
        // overflowing in the conversion below.
        if (!it->is_number() || !std::isfinite(it->get<double>()) ||
            std::abs(it->get<double>()) > static_cast<double>(std::numeric_limits<float>::max()))
        {
            return Fail(Join(a_where, a_key), "must be a finite number");
        }
        a_out = it->get<float>();
        return true;
    }

    bool OptionalBool(const Json& a_object, const std::string& a_where, const char* a_key, bool& a_out)
    {
        const auto it = a_object.find(a_key);
        if (it == a_object.end())
        {
            return true;
        }
        // The numbers 0 and 1 are not taken as booleans.
        if (!it->is_boolean())
        {
            return Fail(Join(a_where, a_key), "must be true or false");
        }
        a_out = it->get<bool>();
        return true;
    }

    // Maps a string to an enum value through a table of pairs whose length N is deduced from the
    // array. An absent key succeeds like in the other optional readers, so a caller that needs the
    // field must test for its presence first.
    template <class E, std::size_t N>
    bool OptionalEnum(const Json& a_object, const std::string& a_where, const char* a_key,
                      const std::pair<std::string_view, E> (&a_names)[N], E& a_out)
    {
        const auto it = a_object.find(a_key);
        if (it == a_object.end())
        {
            return true;
        }
        if (it->is_string())
        {
            for (const auto& [name, value] : a_names)
            {
                if (name == it->get<std::string>())
                {
                    a_out = value;
                    return true;
                }
            }
        }
        // Reached for an unknown string and for a value that is no string at all. The list of
        // choices is built from the same table, so the message stays right when an entry is added;
        // the blend tree types give: must be one of "1d", "2d".
        std::string names;
        for (const auto& entry : a_names)
        {
            names += names.empty() ? Str("\"", entry.first, "\"") : Str(", \"", entry.first, "\"");
        }
        return Fail(Join(a_where, a_key), Str("must be one of ", names));
    }

    // "clips": {"name": "file"} and "masks" alike: a map from the names the file uses to assets.
    template <class T, class Resolver>
    bool ReadNamedAssets(const Json& a_root, const char* a_key, const Resolver& a_resolver,
                         std::vector<std::shared_ptr<const T>>& a_out, std::vector<std::string>& a_names)
    {
        const auto it = a_root.find(a_key);
        if (it == a_root.end())
        {
            return true;
        }
        if (!it->is_object())
        {
            return Fail(a_key, "must map names to files");
        }
        // nlohmann's default object type iterates in key order, not file order, so clips "walk"
        // and "idle" get the indices 1 and 0. References are resolved through the names list, so
        // the order in the file does not matter.
        for (auto entry = it->begin(); entry != it->end(); ++entry)
        {
            const std::string where = Str(a_key, ".", entry.key());
            if (!entry->is_string())
            {
                return Fail(where, "must be a file name");
            }
            std::string why;
            // An empty resolver counts as a failed load instead of being called, which would
            // throw.
            std::shared_ptr<const T> asset = a_resolver ? a_resolver(entry->template get<std::string>(), why)
                                                        : nullptr;
            if (!asset)
            {
                // A resolver reports failure by returning null. Its reason is passed on when it
                // gave one, otherwise the general text is used.
                return Fail(where, why.empty() ? "cannot be loaded" : why);
            }
            // Both lists grow together, so an index found in a_names is also the index of the
            // asset in a_out. Adding to one without the other would make later references pick the
            // wrong asset.
            a_out.push_back(std::move(asset));
            a_names.push_back(entry.key());
        }
        return true;
    }

    bool ReadClips(const Json& a_root)
    {
        return ReadNamedAssets<Clip>(a_root, "clips", m_clipResolver, m_asset->m_clips, m_asset->m_clipNames);
    }

    bool ReadMasks(const Json& a_root)
    {
        // Mask names go to the reader and not to the asset, unlike clip names: they are needed
        // only until each layer's "mask" has become an index.
        return ReadNamedAssets<BodyMask>(a_root, "masks", m_maskResolver, m_asset->m_masks, m_maskNames);
    }

    // Fills the parameter list in file order; the position in that list is the index that
    // conditions, blend trees and speed parameters store later.
    bool ReadParameters(const Json& a_root)
    {
        const auto it = a_root.find("parameters");
        if (it == a_root.end())
        {
            return true;
        }
        if (!it->is_array())
        {
            return Fail("parameters", "must be a list");
        }
        static constexpr std::pair<std::string_view, EAnimatorParameterType> k_types[] = {
            {"float", EAnimatorParameterType::Float},
            {"int", EAnimatorParameterType::Int},
            {"bool", EAnimatorParameterType::Bool},
            {"trigger", EAnimatorParameterType::Trigger},
        };
        for (std::size_t i = 0; i < it->size(); ++i)
        {
            const Json& entry = (*it)[i];
            const std::string where = Str("parameters[", i, "]");
            if (!entry.is_object())
            {
                return Fail(where, "must be an object");
            }
            ParameterDef p;
            if (!Keys(entry, where, {"name", "type", "default"}) || !RequiredName(entry, where, "name", p.name))
            {
                return false;
            }
            // OptionalEnum accepts a missing key, so without this test a parameter with no type
            // would silently keep the default type of ParameterDef.
            if (!entry.contains("type"))
            {
                return Fail(Join(where, "type"), "is missing");
            }
            if (!OptionalEnum(entry, where, "type", k_types, p.type))
            {
                return false;
            }
            // Searches only the parameters already stored, since p is appended at the end of the
            // pass. The second of two equal names is therefore the one reported.
            if (m_asset->FindParameter(p.name) >= 0)
            {
                return Fail(Join(where, "name"), Str("parameter '", p.name, "' is declared twice"));
            }
            const auto value = entry.find("default");
            if (value != entry.end())
            {
                const std::string at = Join(where, "default");
                // The type decides how "default" is read and which field of p receives it, which
                // is why the type has to be known by now. A parameter without "default" keeps the
                // values ParameterDef starts with.
                switch (p.type)
                {
                    case EAnimatorParameterType::Float:
                        if (!OptionalNumber(entry, where, "default", p.defaultFloat))
                        {
                            return false;
                        }
                        break;
                    case EAnimatorParameterType::Int:
                        // 1.0 fails because nlohmann stores it as a floating-point number. The
                        // range is compared as double, which holds every 32-bit integer exactly,
                        // so 2147483647 passes and 2147483648 is refused before the narrowing get
                        // below.
                        if (!value->is_number_integer() || value->get<double>() < INT32_MIN ||
                            value->get<double>() > INT32_MAX)
                        {
                            return Fail(at, "must be a 32-bit whole number");
                        }
                        p.defaultInt = value->get<std::int32_t>();
                        break;
                    case EAnimatorParameterType::Bool:
                    // A trigger shares the boolean default with Bool, so its default is written as
                    // true or false too.
                    case EAnimatorParameterType::Trigger:
                        if (!value->is_boolean())
                        {
                            return Fail(at, "must be true or false");
                        }
                        p.defaultBool = value->get<bool>();
                        break;
                }
            }
            m_asset->m_parameters.push_back(std::move(p));
        }
        return true;
    }

    // First pass over a layer: stores its name, its groups and the name and group of each state,
    // and leaves weight, motions, transitions and the rest to ReadLayerBody. After this pass the
    // state and group indices are final.
    bool ReadLayerShape(const Json& a_layer, const std::string& a_where)
    {
        if (!a_layer.is_object())
        {
            return Fail(a_where, "must be an object");
        }
        LayerDef layer;
        // The key check covers the fields of both passes, because ReadLayerBody does not repeat
        // it.
        if (!Keys(a_layer, a_where, {"name", "weight", "blending", "mask", "entry", "groups", "states", "anyState"}) ||
            !RequiredName(a_layer, a_where, "name", layer.name))
        {
            return false;
        }
        // The layer is appended at the end of this method, so the search sees only earlier layers
        // and cannot match the layer itself.
        if (m_asset->FindLayer(layer.name) >= 0)
        {
            return Fail(Join(a_where, "name"), Str("layer '", layer.name, "' is declared twice"));
        }
        const auto states = a_layer.find("states");
        if (states == a_layer.end() || !states->is_array() || states->empty())
        {
            return Fail(Join(a_where, "states"), "must be a non-empty list of states");
        }
        // Groups come before states because a state's "group" is checked against this list below,
        // wherever the two stand in the file.
        const auto groups = a_layer.find("groups");
        if (groups != a_layer.end())
        {
            if (!groups->is_array())
            {
                return Fail(Join(a_where, "groups"), "must be a list");
            }
            for (std::size_t g = 0; g < groups->size(); ++g)
            {
                const Json& entry = (*groups)[g];
                const std::string where = Str(a_where, ".groups[", g, "]");
                StateGroupDef group;
                if (!entry.is_object())
                {
                    return Fail(where, "must be an object");
                }
                // The "entry" of a group is allowed here but not resolved, since no state of the
                // layer has been read yet; ReadLayerBody does that.
                if (!Keys(entry, where, {"name", "entry"}) || !RequiredName(entry, where, "name", group.name))
                {
                    return false;
                }
                for (const StateGroupDef& other : layer.groups)
                {
                    if (other.name == group.name)
                    {
                        return Fail(Join(where, "name"), Str("group '", group.name, "' is declared twice"));
                    }
                }
                layer.groups.push_back(std::move(group));
            }
        }
        for (std::size_t s = 0; s < states->size(); ++s)
        {
            const Json& entry = (*states)[s];
            const std::string where = Str(a_where, ".states[", s, "]");
            if (!entry.is_object())
            {
                return Fail(where, "must be an object");
            }
            StateDef state;
            if (!RequiredName(entry, where, "name", state.name))
            {
                return false;
            }
            // Names must be unique in the whole layer, not just within a group: "Run" in group
            // "Ground" and another "Run" in group "Water" are refused. This keeps a lookup by the
            // short name unambiguous among short names.
            for (const StateDef& other : layer.states)
            {
                if (other.name == state.name)
                {
                    return Fail(Join(where, "name"), Str("state '", state.name, "' is declared twice in layer '",
                                                         layer.name, "'"));
                }
            }
            std::string group;
            if (!OptionalString(entry, where, "group", group))
            {
                return false;
            }
            // Without a group the full name equals the short one. State "Run" in group "Ground"
            // gets the full name "Ground.Run", and lookups accept either form.
            state.fullName = state.name;
            if (!group.empty())
            {
                const auto found = std::find_if(layer.groups.begin(), layer.groups.end(),
                                                [&](const StateGroupDef& a_g) { return a_g.name == group; });
                if (found == layer.groups.end())
                {
                    return Fail(Join(where, "group"), Str("no group '", group, "' in layer '", layer.name, "'"));
                }
                // The group is kept as its position in layer.groups; ReadLayerBody compares this
                // number when it checks the entry of a group.
                state.group = static_cast<int>(found - layer.groups.begin());
                state.fullName = Str(group, ".", state.name);
            }
            layer.states.push_back(std::move(state));
        }
        // Appended only once the layer's names have passed every check of this pass, one layer per
        // JSON entry, which the second pass in Read relies on.
        m_asset->m_layers.push_back(std::move(layer));
        return true;
    }

    // Resolves a name to a state index, or -1. States are searched before groups, so a state that
    // shares its name with a group wins, and a group name stands for the group's entry state.
    int FindStateOrGroupEntry(const LayerDef& a_layer, const std::string& a_name) const
    {
        for (std::size_t i = 0; i < a_layer.states.size(); ++i)
        {
            if (a_layer.states[i].name == a_name || a_layer.states[i].fullName == a_name)
            {
                return static_cast<int>(i);
            }
        }
        for (const StateGroupDef& group : a_layer.groups)
        {
            if (group.name == a_name)
            {
                // Hands back whatever entry the group holds at this moment, so the result depends
                // on whether "entry" has been read for that group.
                return group.entry;
            }
        }
        return -1;
    }

    // Stores the index of the state that a field names. With a_required false an absent field
    // succeeds and a_out keeps its default; a field that is present must resolve in either case.
    bool StateReference(const Json& a_object, const std::string& a_where, const char* a_key, const LayerDef& a_layer,
                        int& a_out, bool a_required)
    {
        const auto it = a_object.find(a_key);
        if (it == a_object.end() && !a_required)
        {
            return true;
        }
        if (it == a_object.end() || !it->is_string())
        {
            return Fail(Join(a_where, a_key), "must name a state");
        }
        const int index = FindStateOrGroupEntry(a_layer, it->get<std::string>());
        if (index < 0)
        {
            return Fail(Join(a_where, a_key),
                        Str("no state or group '", it->get<std::string>(), "' in layer '", a_layer.name, "'"));
        }
        a_out = index;
        return true;
    }

    // Turns a parameter name into its index and checks that its type is one of a_types. a_kinds is
    // only the wording for the message, so it has to be kept in step with a_types by hand. a_out
    // is written only on success.
    bool ParameterReference(const Json& a_value, const std::string& a_where, int& a_out,
                            std::initializer_list<EAnimatorParameterType> a_types, const char* a_kinds)
    {
        if (!a_value.is_string())
        {
            return Fail(a_where, "must name a parameter");
        }
        const int index = m_asset->FindParameter(a_value.get<std::string>());
        if (index < 0)
        {
            return Fail(a_where, Str("no parameter '", a_value.get<std::string>(), "'"));
        }
        const EAnimatorParameterType type = m_asset->m_parameters[static_cast<std::size_t>(index)].type;
        if (std::find(a_types.begin(), a_types.end(), type) == a_types.end())
        {
            return Fail(a_where, Str("parameter '", a_value.get<std::string>(), "' must be ", a_kinds));
        }
        a_out = index;
        return true;
    }

    // The index is found in m_clipNames but is meant for m_clips, which works because
    // ReadNamedAssets fills both in step.
    bool ClipReference(const Json& a_value, const std::string& a_where, int& a_out)
    {
        if (a_value.is_string())
        {
            const auto& names = m_asset->m_clipNames;
            const auto it = std::find(names.begin(), names.end(), a_value.get<std::string>());
            if (it != names.end())
            {
                a_out = static_cast<int>(it - names.begin());
                return true;
            }
            return Fail(a_where, Str("no clip '", a_value.get<std::string>(), "' in \"clips\""));
        }
        return Fail(a_where, "must name a clip");
    }

    // Second pass over a layer, run when the names of every layer are known. It resolves
    // references to indices and fills in what ReadLayerShape left out.
    bool ReadLayerBody(const Json& a_json, const std::string& a_where, LayerDef& a_layer)
    {
        static constexpr std::pair<std::string_view, ELayerBlending> k_blendings[] = {
            {"override", ELayerBlending::Override},
            {"additive", ELayerBlending::Additive},
        };
        if (!OptionalNumber(a_json, a_where, "weight", a_layer.weight) ||
            !OptionalEnum(a_json, a_where, "blending", k_blendings, a_layer.blending))
        {
            return false;
        }
        // Tests the stored value, so a layer without "weight" has its default checked as well.
        // Both ends, 0 and 1, are allowed.
        if (a_layer.weight < 0.0f || a_layer.weight > 1.0f)
        {
            return Fail(Join(a_where, "weight"), "must be between 0 and 1");
        }
        const auto mask = a_json.find("mask");
        if (mask != a_json.end())
        {
            // A mask that is not a string is treated like an unknown name, so one branch below
            // reports both. The message prints the raw JSON with dump, which works for a value of
            // any type.
            const auto it = mask->is_string() ? std::find(m_maskNames.begin(), m_maskNames.end(), mask->get<std::string>())
                                              : m_maskNames.end();
            if (it == m_maskNames.end())
            {
                return Fail(Join(a_where, "mask"), Str("no mask ", mask->dump(), " in \"masks\""));
            }
            a_layer.mask = static_cast<int>(it - m_maskNames.begin());
        }
        if (!StateReference(a_json, a_where, "entry", a_layer, a_layer.entry, false))
        {
            return false;
        }
        const auto groups = a_json.find("groups");
        // Group entries are settled before the states are read, because a transition's "to" may
        // name a group and then takes that group's entry index.
        for (std::size_t g = 0; g < a_layer.groups.size(); ++g)
        {
            const std::string where = Str(a_where, ".groups[", g, "]");
            // When the layer has no "groups" its list is empty and this line is not reached, so
            // the end iterator is never dereferenced. Otherwise the first pass stored one group
            // per entry, and g matches in both.
            const Json& entry = (*groups)[g];
            if (!StateReference(entry, where, "entry", a_layer, a_layer.groups[g].entry, true))
            {
                return false;
            }
            // Compares group positions: if the group at index 1 names an entry state whose group
            // is 0, the file is refused.
            if (a_layer.states[static_cast<std::size_t>(a_layer.groups[g].entry)].group != static_cast<int>(g))
            {
                return Fail(Join(where, "entry"), "must be a state of the group");
            }
        }
        // Indexing a const JSON object with a missing key is undefined in nlohmann, so this
        // depends on ReadLayerShape having proved that "states" exists.
        const Json& states = a_json["states"];
        for (std::size_t s = 0; s < a_layer.states.size(); ++s)
        {
            // a_layer.states[s] is handed over twice, as part of the const layer and as the state
            // to fill. That works as long as ReadState does not add or remove states, which would
            // invalidate the reference.
            if (!ReadState(states[s], Str(a_where, ".states[", s, "]"), a_layer, a_layer.states[s]))
            {
                return false;
            }
        }
        const auto any = a_json.find("anyState");
        // The last argument marks these as any-state transitions, the only kind that may carry
        // "canTransitionToSelf".
        if (any != a_json.end() && !ReadTransitions(*any, Join(a_where, "anyState"), a_layer, a_layer.anyState, true))
        {
            return false;
        }
        return true;
    }

    // Fills in a state whose name, full name and group the first pass has already set. The key
    // check happens here and not there, so an unknown field in a state is reported only after the
    // names of all layers have been accepted.
    bool ReadState(const Json& a_json, const std::string& a_where, const LayerDef& a_layer, StateDef& a_state)
    {
        if (!Keys(a_json, a_where,
                  {"name", "group", "tag", "clip", "blendTree", "speed", "speedParameter", "mirror", "cycleOffset",
                   "transitions"}) ||
            !OptionalString(a_json, a_where, "tag", a_state.tag) ||
            !OptionalNumber(a_json, a_where, "speed", a_state.speed) ||
            !OptionalBool(a_json, a_where, "mirror", a_state.mirror) ||
            !OptionalNumber(a_json, a_where, "cycleOffset", a_state.cycleOffset))
        {
            return false;
        }
        const auto speedParameter = a_json.find("speedParameter");
        if (speedParameter != a_json.end() &&
            !ParameterReference(*speedParameter, Join(a_where, "speedParameter"), a_state.speedParameter,
                                {EAnimatorParameterType::Float}, "a float"))
        {
            return false;
        }
        const bool hasClip = a_json.contains("clip");
        const bool hasTree = a_json.contains("blendTree");
        // Equal flags mean that both fields are present or neither is; each case would leave it
        // unclear what the state plays.
        if (hasClip == hasTree)
        {
            return Fail(a_where, "needs exactly one of \"clip\" and \"blendTree\"");
        }
        if (hasClip && !ClipReference(a_json["clip"], Join(a_where, "clip"), a_state.motion.clip))
        {
            return false;
        }
        if (hasTree && !ReadBlendTree(a_json["blendTree"], Join(a_where, "blendTree"), a_state.motion))
        {
            return false;
        }
        const auto transitions = a_json.find("transitions");
        return transitions == a_json.end() ||
               ReadTransitions(*transitions, Join(a_where, "transitions"), a_layer, a_state.transitions, false);
    }

    // Reads a 1D or 2D tree into the motion of a state. The type selects both the parameter fields
    // and the way children are placed: one parameter and a threshold per child, or two parameters
    // and an [x, y] position per child.
    bool ReadBlendTree(const Json& a_json, const std::string& a_where, MotionDef& a_motion)
    {
        if (!a_json.is_object())
        {
            return Fail(a_where, "must be an object");
        }
        static constexpr std::pair<std::string_view, EBlendTreeType> k_types[] = {
            {"1d", EBlendTreeType::Simple1D},
            {"2d", EBlendTreeType::Freeform2D},
        };
        if (!Keys(a_json, a_where, {"type", "parameter", "parameters", "children"}))
        {
            return false;
        }
        // As with parameter types, the presence test is needed because OptionalEnum would let a
        // missing type pass.
        if (!a_json.contains("type"))
        {
            return Fail(Join(a_where, "type"), "is missing");
        }
        if (!OptionalEnum(a_json, a_where, "type", k_types, a_motion.treeType))
        {
            return false;
        }
        const bool twoD = a_motion.treeType == EBlendTreeType::Freeform2D;
        if (twoD)
        {
            const auto params = a_json.find("parameters");
            if (params == a_json.end() || !params->is_array() || params->size() != 2)
            {
                return Fail(Join(a_where, "parameters"), "must name two float parameters");
            }
            if (!ParameterReference((*params)[0], Join(a_where, "parameters[0]"), a_motion.parameterX,
                                    {EAnimatorParameterType::Float}, "a float") ||
                !ParameterReference((*params)[1], Join(a_where, "parameters[1]"), a_motion.parameterY,
                                    {EAnimatorParameterType::Float}, "a float"))
            {
                return false;
            }
        }
        else
        {
            const auto param = a_json.find("parameter");
            if (param == a_json.end())
            {
                return Fail(Join(a_where, "parameter"), "must name a float parameter");
            }
            // A 1D tree keeps its single parameter in parameterX; parameterY is left at its
            // default.
            if (!ParameterReference(*param, Join(a_where, "parameter"), a_motion.parameterX,
                                    {EAnimatorParameterType::Float}, "a float"))
            {
                return false;
            }
        }
        const auto children = a_json.find("children");
        if (children == a_json.end() || !children->is_array() || children->empty())
        {
            return Fail(Join(a_where, "children"), "must be a non-empty list");
        }
        for (std::size_t i = 0; i < children->size(); ++i)
        {
            const Json& entry = (*children)[i];
            const std::string where = Str(a_where, ".children[", i, "]");
            if (!entry.is_object())
            {
                return Fail(where, "must be an object");
            }
            BlendChildDef child;
            if (!Keys(entry, where, {"clip", "threshold", "position", "timeScale"}))
            {
                return false;
            }
            if (!entry.contains("clip"))
            {
                return Fail(Join(where, "clip"), "must name a clip");
            }
            if (!ClipReference(entry["clip"], Join(where, "clip"), child.clip) ||
                !OptionalNumber(entry, where, "timeScale", child.timeScale))
            {
                return false;
            }
            // Zero is refused along with negative values. Since the stored value is tested, a
            // child without "timeScale" is judged by its default.
            if (!(child.timeScale > 0.0f))
            {
                return Fail(Join(where, "timeScale"), "must be above 0");
            }
            if (twoD)
            {
                const auto pos = entry.find("position");
                if (pos == entry.end() || !pos->is_array() || pos->size() != 2 || !(*pos)[0].is_number() ||
                    !(*pos)[1].is_number() || !std::isfinite((*pos)[0].get<double>()) ||
                    !std::isfinite((*pos)[1].get<double>()))
                {
                    return Fail(Join(where, "position"), "must be [x, y]");
                }
                child.position = {(*pos)[0].get<float>(), (*pos)[1].get<float>()};
                // Compares the positions after narrowing to float, so two that differ only beyond
                // float precision count as the same point. The children read so far are enough to
                // compare with, as each new one is checked against all before it.
                for (const BlendChildDef& other : a_motion.children)
                {
                    if (other.position.x == child.position.x && other.position.y == child.position.y)
                    {
                        return Fail(Join(where, "position"), "is used by another child");
                    }
                }
            }
            else
            {
                if (!entry.contains("threshold"))
                {
                    return Fail(Join(where, "threshold"), "is missing");
                }
                if (!OptionalNumber(entry, where, "threshold", child.threshold))
                {
                    return false;
                }
                // Thresholds must rise strictly in file order: 0, 0.5, 1 is accepted, while 0,
                // 0.5, 0.5 fails at the third child. The stored list is therefore sorted and the
                // gap between neighbours is above zero. The first child has nothing to compare
                // with.
                if (!a_motion.children.empty() && !(child.threshold > a_motion.children.back().threshold))
                {
                    return Fail(Join(where, "threshold"), "must be above the previous child's");
                }
            }
            a_motion.children.push_back(child);
        }
        return true;
    }

    // Reads the transitions of one state or the any-state list of a layer, in file order.
    // a_anyState changes one rule only, whether "canTransitionToSelf" may appear.
    bool ReadTransitions(const Json& a_json, const std::string& a_where, const LayerDef& a_layer,
                         std::vector<TransitionDef>& a_out, bool a_anyState)
    {
        if (!a_json.is_array())
        {
            return Fail(a_where, "must be a list");
        }
        static constexpr std::pair<std::string_view, EInterruptionSource> k_sources[] = {
            {"none", EInterruptionSource::None},
            {"source", EInterruptionSource::Source},
            {"destination", EInterruptionSource::Destination},
            {"sourceThenDestination", EInterruptionSource::SourceThenDestination},
            {"destinationThenSource", EInterruptionSource::DestinationThenSource},
        };
        for (std::size_t i = 0; i < a_json.size(); ++i)
        {
            const Json& entry = a_json[i];
            const std::string where = Str(a_where, "[", i, "]");
            if (!entry.is_object())
            {
                return Fail(where, "must be an object");
            }
            TransitionDef t;
            // "to" is the one required field in this chain; the others keep the defaults of
            // TransitionDef when absent. The chain stops at the first failure, so the message
            // belongs to that field.
            if (!Keys(entry, where,
                      {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset", "interruption",
                       "orderedInterruption", "canTransitionToSelf"}) ||
                !StateReference(entry, where, "to", a_layer, t.destination, true) ||
                !OptionalNumber(entry, where, "duration", t.duration) ||
                !OptionalBool(entry, where, "fixedDuration", t.fixedDuration) ||
                !OptionalNumber(entry, where, "offset", t.offset) ||
                !OptionalEnum(entry, where, "interruption", k_sources, t.interruption) ||
                !OptionalBool(entry, where, "orderedInterruption", t.orderedInterruption) ||
                !OptionalBool(entry, where, "canTransitionToSelf", t.canTransitionToSelf))
            {
                return false;
            }
            // The mere presence of the field is refused on a state's own transition, even with the
            // value false.
            if (!a_anyState && entry.contains("canTransitionToSelf"))
            {
                return Fail(Join(where, "canTransitionToSelf"), "is for any-state transitions only");
            }
            if (entry.contains("exitTime"))
            {
                // Presence is recorded apart from the value, so that an exit time of 0 differs
                // from having none. There is no upper limit; 2.5 is accepted.
                t.hasExitTime = true;
                if (!OptionalNumber(entry, where, "exitTime", t.exitTime))
                {
                    return false;
                }
                if (t.exitTime < 0.0f)
                {
                    return Fail(Join(where, "exitTime"), "must not be negative");
                }
            }
            if (t.duration < 0.0f)
            {
                return Fail(Join(where, "duration"), "must not be negative");
            }
            if (t.offset < 0.0f || t.offset > 1.0f)
            {
                return Fail(Join(where, "offset"), "must be between 0 and 1");
            }
            const auto conditions = entry.find("conditions");
            // An empty "conditions" list passes here like an absent one, and the check below then
            // decides whether an exit time makes up for it.
            if (conditions != entry.end() && !ReadConditions(*conditions, Join(where, "conditions"), t))
            {
                return false;
            }
            // Without either, the transition would fire on every pass.
            if (!t.hasExitTime && t.conditions.empty())
            {
                return Fail(where, "needs an exit time or at least one condition");
            }
            // t is stored only after all checks, and moved because it owns its list of conditions.
            a_out.push_back(std::move(t));
        }
        return true;
    }

    // Appends the conditions to a transition and checks that each mode suits the type of the
    // parameter it tests.
    bool ReadConditions(const Json& a_json, const std::string& a_where, TransitionDef& a_t)
    {
        if (!a_json.is_array())
        {
            return Fail(a_where, "must be a list");
        }
        static constexpr std::pair<std::string_view, EConditionMode> k_modes[] = {
            {"if", EConditionMode::If},           {"ifNot", EConditionMode::IfNot},
            {"greater", EConditionMode::Greater}, {"less", EConditionMode::Less},
            {"equals", EConditionMode::Equals},   {"notEqual", EConditionMode::NotEqual},
        };
        for (std::size_t i = 0; i < a_json.size(); ++i)
        {
            const Json& entry = a_json[i];
            const std::string where = Str(a_where, "[", i, "]");
            if (!entry.is_object())
            {
                return Fail(where, "must be an object");
            }
            ConditionDef c;
            if (!Keys(entry, where, {"parameter", "mode", "threshold"}))
            {
                return false;
            }
            if (!entry.contains("parameter"))
            {
                return Fail(Join(where, "parameter"), "must name a parameter");
            }
            // Any of the four types is accepted here, as the kind cannot be judged until the mode
            // is known; the fit test below does that.
            if (!ParameterReference(entry["parameter"], Join(where, "parameter"), c.parameter,
                                    {EAnimatorParameterType::Float, EAnimatorParameterType::Int,
                                     EAnimatorParameterType::Bool, EAnimatorParameterType::Trigger},
                                    "any kind"))
            {
                return false;
            }
            if (!entry.contains("mode"))
            {
                return Fail(Join(where, "mode"), "is missing");
            }
            if (!OptionalEnum(entry, where, "mode", k_modes, c.mode) || !OptionalNumber(entry, where, "threshold", c.threshold))
            {
                return false;
            }
            // The index was just checked by ParameterReference, so it is within the parameter
            // list.
            const EAnimatorParameterType type = m_asset->m_parameters[static_cast<std::size_t>(c.parameter)].type;
            const bool flag = c.mode == EConditionMode::If || c.mode == EConditionMode::IfNot;
            // A bool takes "if" and "ifNot", a trigger only "if", a float only "greater" and
            // "less", and an int the four comparing modes. So "equals" on a float is refused: flag
            // is false, but the float line allows only the two order tests. A new mode counts as
            // fitting an int unless it is added to flag.
            const bool fits = (type == EAnimatorParameterType::Bool && flag) ||
                              (type == EAnimatorParameterType::Trigger && c.mode == EConditionMode::If) ||
                              (type == EAnimatorParameterType::Float &&
                               (c.mode == EConditionMode::Greater || c.mode == EConditionMode::Less)) ||
                              (type == EAnimatorParameterType::Int && !flag);
            if (!fits)
            {
                return Fail(Join(where, "mode"), Str("does not fit parameter '",
                                                     m_asset->m_parameters[static_cast<std::size_t>(c.parameter)].name,
                                                     "'"));
            }
            a_t.conditions.push_back(c);
        }
        return true;
    }

    // A float parameter named like a curve of any clip is driven by that curve.
    void BindCurves()
    {
        auto& bindings = m_asset->m_curveBindings;
        // One list per clip, at the same index as in m_clips. A clip with no matching curve keeps
        // an empty list, so code that indexes by clip needs no special case.
        bindings.resize(m_asset->m_clips.size());
        for (std::size_t c = 0; c < m_asset->m_clips.size(); ++c)
        {
            const Clip& clip = *m_asset->m_clips[c];
            for (int curve = 0; curve < clip.CurveCount(); ++curve)
            {
                const int p = m_asset->FindParameter(clip.CurveName(curve));
                // Curves without a parameter of that name, and those that match a parameter of
                // another type, are skipped without an error.
                if (p >= 0 && m_asset->m_parameters[static_cast<std::size_t>(p)].type == EAnimatorParameterType::Float)
                {
                    // Several clips may carry the same curve name; the mark is then set again to
                    // no effect, and each of those clips gets its own binding.
                    m_asset->m_parameters[static_cast<std::size_t>(p)].curveDriven = true;
                    // The pair holds the parameter index first and the curve's index within this
                    // clip second.
                    bindings[c].push_back({p, curve});
                }
            }
        }
    }

    const std::string& m_file;
    const AnimatorControllerAsset::ClipResolver& m_clipResolver;
    const AnimatorControllerAsset::MaskResolver& m_maskResolver;
    std::string& m_error;
    // Not owned; it points at the asset passed to Read and is null until then.
    AnimatorControllerAsset* m_asset = nullptr;
    // Runs parallel to the asset's m_masks: the position of a name here is the mask index that a
    // layer stores.
    std::vector<std::string> m_maskNames;
};

// Builds an asset from text alone, with file access left to the two resolvers, so clips and masks
// can come from any source the caller chooses. Returns null on failure with the reason in a_error,
// and leaves a_error untouched on success. a_fileName is used only in messages.
std::shared_ptr<AnimatorControllerAsset> AnimatorControllerAsset::Parse(std::string_view a_json,
                                                                        const std::string& a_fileName,
                                                                        const ClipResolver& a_clips,
                                                                        const MaskResolver& a_masks,
                                                                        std::string& a_error)
{
    Json root;
    std::string why;
    if (!ParseJson(a_json, root, why))
    {
        a_error = Str(a_fileName, ": ", why);
        return nullptr;
    }
    // The asset is held locally until the read has succeeded, so a half-filled one is released on
    // failure and does not reach the caller.
    auto asset = std::make_shared<AnimatorControllerAsset>();
    ControllerReader reader(a_fileName, a_clips, a_masks, a_error);
    if (!reader.Read(root, *asset))
    {
        return nullptr;
    }
    return asset;
}

// Reads a controller from disk and reports failure through a_error, without logging. A file that
// cannot be read, or that ReadFileContents refuses with the given size limit, fails before any
// parsing.
std::shared_ptr<AnimatorControllerAsset> AnimatorControllerAsset::ReadFile(const std::filesystem::path& a_path,
                                                                           std::string& a_error)
{
    std::string text;
    std::string why;
    if (!ReadFileContents(a_path, text, why, k_maxTextFileBytes))
    {
        a_error = Str(a_path.string(), ": ", why);
        return nullptr;
    }
    // File names in "clips" and "masks" are relative to the folder of the controller:
    // "anims/hero.json" naming "run.clip" leads to "anims/run.clip". Both lambdas hold this path
    // by reference, which is valid because Parse uses them only during the call.
    const std::filesystem::path dir = a_path.parent_path();
    // A clip or mask named by several controllers is read once per controller; they are small.
    const ClipResolver clips = [&dir](const std::string& a_name, std::string& a_why) -> std::shared_ptr<const Clip>
    { return AnimationAssets::ReadClip(dir / a_name, a_why); };
    const MaskResolver masks = [&dir](const std::string& a_name,
                                      std::string& a_why) -> std::shared_ptr<const BodyMask>
    { return BodyMask::ReadFile(dir / a_name, a_why); };
    return Parse(text, a_path.string(), clips, masks, a_error);
}

// The variant for callers that want the problem logged instead of returned. The result is still
// null on failure, so they have to test it.
std::shared_ptr<AnimatorControllerAsset> AnimatorControllerAsset::LoadFile(const std::filesystem::path& a_path)
{
    std::string error;
    auto asset = ReadFile(a_path, error);
    if (!asset)
    {
        Log::Error(error);
    }
    return asset;
}

void AnimatorControllerAsset::RegisterAssetLoader()
{
    // Makes repeated calls harmless: a loader that is already registered for this type is kept.
    if (!AssetRegistry::HasLoader<AnimatorControllerAsset>())
    {
        // Registers ReadFile and not LoadFile, so the registry receives the error text itself and
        // nothing is logged here.
        AssetRegistry::RegisterLoader<AnimatorControllerAsset>(&AnimatorControllerAsset::ReadFile);
    }
}

// Linear search by exact, case-sensitive name; -1 means there is none. The reader relies on that
// -1 for its duplicate check as well as for references.
int AnimatorControllerAsset::FindParameter(std::string_view a_name) const
{
    for (std::size_t i = 0; i < m_parameters.size(); ++i)
    {
        if (m_parameters[i].name == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Works like FindParameter, on layers. During reading it sees the layers appended so far, which is
// what the duplicate check needs.
int AnimatorControllerAsset::FindLayer(std::string_view a_name) const
{
    for (std::size_t i = 0; i < m_layers.size(); ++i)
    {
        if (m_layers[i].name == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Accepts the short or the full name, so "Run" and "Ground.Run" find the same state. Unlike the
// lookup used while reading, it does not resolve group names: "Ground" alone gives -1 unless a
// state has that name.
int AnimatorControllerAsset::FindState(int a_layer, std::string_view a_name) const
{
    // A layer index out of range gives -1 too, so the -1 of a failed FindLayer can be passed
    // straight in.
    if (a_layer < 0 || a_layer >= static_cast<int>(m_layers.size()))
    {
        return -1;
    }
    const auto& states = m_layers[static_cast<std::size_t>(a_layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i)
    {
        if (states[i].name == a_name || states[i].fullName == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace engine
