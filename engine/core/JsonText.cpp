/*
 * Turns JSON text into a tree, or into one error string that usually carries a line and column. A
 * linear scan refuses deep nesting before the parser runs, and parser exceptions are caught here
 * and translated. The helpers work in byte offsets, which PositionOf converts to a position only
 * when a message is needed.
 */
#include "engine/core/JsonText.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/Log.h"

namespace engine
{

namespace
{

// The byte offset where nesting first exceeds a_maxDepth, or npos. Brackets inside strings do
// not count; the scan is linear and keeps no stack.
std::size_t FirstTooDeep(std::string_view a_text, int a_maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < a_text.size(); ++i)
    {
        const char c = a_text[i];
        if (inString)
        {
            if (c == '\\')
            {
                // Steps over the escaped byte, so that an escaped quote does not end the string.
                ++i;
            }
            else if (c == '"')
            {
                inString = false;
            }
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            // With a_maxDepth 2, the text [[[ is refused at offset 2, the third bracket.
            if (++depth > a_maxDepth)
            {
                return i;
            }
        }
        else if (c == ']' || c == '}')
        {
            // Stray closers can take depth below zero; balance is left for the parser to judge.
            --depth;
        }
    }
    return std::string_view::npos;
}

std::string At(std::string_view a_text, std::size_t a_byte)
{
    const TextPosition position = PositionOf(a_text, a_byte);
    return Str("line ", position.line, ", column ", position.column);
}

}  // namespace

TextPosition PositionOf(std::string_view a_text, std::size_t a_byte)
{
    TextPosition position;
    for (std::size_t i = 0; i < a_byte && i < a_text.size(); ++i)
    {
        if (a_text[i] == '\n')
        {
            ++position.line;
            position.column = 1;
        }
        else
        {
            ++position.column;
        }
    }
    return position;
}

bool ParseJson(std::string_view a_text, nlohmann::json& a_json, std::string& a_error, int a_maxDepth)
{
    const std::size_t deep = FirstTooDeep(a_text, a_maxDepth);
    if (deep != std::string_view::npos)
    {
        a_error = Str("nested deeper than ", a_maxDepth, " levels at ", At(a_text, deep));
        return false;
    }
    try
    {
        // When parse throws, the assignment never happens and a_json keeps its former value.
        a_json = nlohmann::json::parse(a_text.begin(), a_text.end());
    }
    catch (const nlohmann::json::parse_error& parseError)
    {
        // The parser counts bytes from 1 while At takes an offset from 0; a count of 0 is kept
        // from wrapping around.
        a_error = Str("not valid JSON at ", At(a_text, parseError.byte > 0 ? parseError.byte - 1 : 0));
        return false;
    }
    catch (const nlohmann::json::exception&)
    {
        // The only other parser error is a number beyond the double range (out_of_range.406),
        // which carries no position; find the first such number.
        a_error = "number out of range";
        for (std::size_t i = 0; i < a_text.size(); ++i)
        {
            const char c = a_text[i];
            if ((c >= '0' && c <= '9') || c == '-')
            {
                std::size_t end = i;
                while (end < a_text.size() && std::string_view("0123456789+-.eE").find(a_text[end]) !=
                                                  std::string_view::npos)
                {
                    ++end;
                }
                // strtod needs a terminated string, which a string_view does not promise. A
                // literal such as 1e999 comes back as infinity.
                const std::string number(a_text.substr(i, end - i));
                char* stop = nullptr;
                const double value = std::strtod(number.c_str(), &stop);
                if (std::isinf(value))
                {
                    a_error = Str("number out of range at ", At(a_text, i));
                    break;
                }
                i = end;
            }
            else if (c == '"')
            {
                // Skips whole strings, so that digits inside a key or value are not mistaken for a
                // number.
                for (++i; i < a_text.size() && a_text[i] != '"'; ++i)
                {
                    i += a_text[i] == '\\' ? 1 : 0;
                }
            }
        }
        return false;
    }
    return true;
}

}  // namespace engine
