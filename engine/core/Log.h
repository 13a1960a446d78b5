#pragma once
// The engine log: one line per message, from any thread.
//
// Game code reports a misuse with exactly one line and abandons the operation; tests install a
// LogCapture to assert the exact line and that nothing else was written.

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine
{

enum class LogLevel
{
    Info,
    Warning,
    Error,
};

class Log
{
public:
    static void Info(std::string_view a_text) { Write(LogLevel::Info, a_text); }
    static void Warning(std::string_view a_text) { Write(LogLevel::Warning, a_text); }
    static void Error(std::string_view a_text) { Write(LogLevel::Error, a_text); }

    // Writes to the innermost live LogCapture if there is one, otherwise to stderr
    // ("[error] text"). Info lines are dropped on stderr while quiet mode is on.
    static void Write(LogLevel a_level, std::string_view a_text);

    // Headless apps use this to keep info chatter off the terminal.
    static void SetQuiet(bool a_quiet);
};

// Concatenates anything streamable into one string: Str("slot ", 3, " weight ", 0.5f).
template <class... TArgs>
std::string Str(const TArgs&... a_args)
{
    std::ostringstream stream;
    (stream << ... << a_args);
    return stream.str();
}

// While alive, every log line is recorded here instead of being printed. Captures nest; the
// innermost one receives the lines. Create and destroy on one thread (tests: the test body).
class LogCapture
{
public:
    struct Line
    {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts(LogLevel a_level) const;
    std::size_t Count(LogLevel a_level) const;
    std::size_t Count() const;
    // True when some line of any level has exactly this text.
    bool Has(std::string_view a_text) const;
    void Clear();

private:
    friend class Log;

    LogCapture* m_outer = nullptr;
    std::vector<Line> m_lines;
};

}  // namespace engine
