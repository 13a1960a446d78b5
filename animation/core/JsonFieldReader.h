#pragma once
// Reads the fields of one authored JSON object into typed targets, for the animator's data
// assets. Each field is optional; a wrong type, a non-finite number or an unknown enumeration
// name is one error "<where>: <field> <problem>" and stops the read (Ok() turns false, later reads do
// nothing). Finish() reports the first member no read asked for.
//
//   JsonFieldReader read(json, "vault.json");
//   read.Float("MinRise", def.MinRise);
//   read.Enum("VaultType", def.VaultType, {{"StepUp", EVaultType::StepUp}, ...});
//   if (!read.Finish(error)) return nullptr;

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Vec3.h"

namespace Orvo
{

class JsonFieldReader
{
public:
    JsonFieldReader(const nlohmann::json& a_object, std::string a_where)
        : m_object(a_object), m_where(std::move(a_where))
    {
        if (!m_object.is_object())
        {
            Fail("", "must be an object");
        }
    }

    bool Ok() const { return m_error.empty(); }
    const std::string& Where() const { return m_where; }

    // The member when present and the read is still good; records it as known.
    const nlohmann::json* Member(const char* a_name)
    {
        m_known.insert(a_name);
        if (!Ok() || !m_object.contains(a_name))
        {
            return nullptr;
        }
        return &m_object[a_name];
    }

    void Bool(const char* a_name, bool& a_target)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            v->is_boolean() ? void(a_target = v->get<bool>()) : Fail(a_name, "must be true or false");
        }
    }
    void Int(const char* a_name, int& a_target)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            const bool fits = v->is_number_integer() && v->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                              v->get<std::int64_t>() <= std::numeric_limits<int>::max();
            fits ? void(a_target = static_cast<int>(v->get<std::int64_t>())) : Fail(a_name, "must be a whole number");
        }
    }
    void Float(const char* a_name, float& a_target)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            const bool finite = v->is_number() && std::isfinite(static_cast<float>(v->get<double>()));
            finite ? void(a_target = v->get<float>()) : Fail(a_name, "must be a finite number");
        }
    }
    void String(const char* a_name, std::string& a_target)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            v->is_string() ? void(a_target = v->get<std::string>()) : Fail(a_name, "must be a string");
        }
    }
    void Vector(const char* a_name, engine::Vec3& a_target)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            bool good = v->is_array() && v->size() == 3;
            for (std::size_t i = 0; good && i < 3; ++i)
            {
                good = (*v)[i].is_number() && std::isfinite(static_cast<float>((*v)[i].get<double>()));
            }
            good ? void(a_target = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()})
                 : Fail(a_name, "must be an array of three finite numbers");
        }
    }
    template <class E>
    void Enum(const char* a_name, E& a_target, std::initializer_list<std::pair<const char*, E>> a_values)
    {
        if (const nlohmann::json* v = Member(a_name))
        {
            std::string names;
            for (const auto& [name, value] : a_values)
            {
                if (v->is_string() && v->get<std::string>() == name)
                {
                    a_target = value;
                    return;
                }
                names += names.empty() ? name : std::string(", ") + name;
            }
            Fail(a_name, "must be one of " + names);
        }
    }

    void Fail(const std::string& a_field, const std::string& a_problem)
    {
        if (Ok())
        {
            m_error = m_where + ": " + (a_field.empty() ? "" : a_field + " ") + a_problem;
        }
    }

    // True when every read succeeded and no member was left unread.
    bool Finish(std::string& a_error)
    {
        if (Ok())
        {
            for (const auto& member : m_object.items())
            {
                if (!m_known.contains(member.key()))
                {
                    Fail(member.key(), "is not a known field");
                    break;
                }
            }
        }
        a_error = m_error;
        return Ok();
    }

private:
    const nlohmann::json& m_object;
    std::string m_where;
    std::string m_error;
    std::set<std::string> m_known;
};

// Parses an asset's whole text; an error reads "<file>: <problem>".
inline bool ParseJsonAsset(std::string_view a_json, const std::string& a_fileName, nlohmann::json& a_root,
                           std::string& a_error)
{
    if (!engine::ParseJson(a_json, a_root, a_error))
    {
        a_error = a_fileName + ": " + a_error;
        return false;
    }
    return true;
}

// Reads an asset file and parses it with T::Parse(text, file name, error).
template <class T>
std::shared_ptr<T> LoadJsonAsset(const std::filesystem::path& a_path, std::string& a_error)
{
    std::string text;
    if (!engine::ReadFileContents(a_path, text, a_error, engine::k_maxTextFileBytes))
    {
        a_error = a_path.string() + ": " + a_error;
        return nullptr;
    }
    return T::Parse(text, a_path.string(), a_error);
}

}  // namespace Orvo
