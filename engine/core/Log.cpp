/*
 * Sends each log line either to the innermost live LogCapture or to stderr. Captures form a stack
 * linked through m_outer with its head in s_innermost: the constructor pushes, the destructor
 * unlinks. One mutex guards that chain and the recorded lines, so queries can run while other
 * threads write.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace engine
{
namespace
{
// One mutex for the stack of captures and the lines they hold: logging is never on a hot path.
std::mutex s_mutex;
// Does not own the capture; each one removes itself on destruction. Null means lines go to stderr.
LogCapture* s_innermost = nullptr;
// Atomic because SetQuiet stores it without taking s_mutex. Relaxed order is enough, as no other
// data is published through it.
std::atomic<bool> s_quiet{false};

const char* LevelName(LogLevel a_level)
{
    switch (a_level)
    {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}
}  // namespace

void Log::Write(LogLevel a_level, std::string_view a_text)
{
    std::lock_guard lock(s_mutex);
    if (s_innermost != nullptr)
    {
        // Recording comes before the quiet test, so info lines are captured even in quiet mode.
        // Outer captures do not see the line.
        s_innermost->m_lines.push_back({a_level, std::string(a_text)});
        return;
    }
    if (a_level == LogLevel::Info && s_quiet.load(std::memory_order_relaxed))
    {
        return;
    }
    // The precision bounds the output because a string_view need not be null-terminated.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(a_level), static_cast<int>(a_text.size()), a_text.data());
}

void Log::SetQuiet(bool a_quiet) { s_quiet.store(a_quiet, std::memory_order_relaxed); }

LogCapture::LogCapture()
{
    std::lock_guard lock(s_mutex);
    m_outer = s_innermost;
    s_innermost = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(s_mutex);
    // Captures are strictly nested in practice; unlinking from the middle keeps the stack sane
    // even when a test destroys them out of order.
    if (s_innermost == this)
    {
        s_innermost = m_outer;
        return;
    }
    // If C is innermost, then B, then A, destroying B makes C point to A.
    for (LogCapture* c = s_innermost; c != nullptr; c = c->m_outer)
    {
        if (c->m_outer == this)
        {
            c->m_outer = m_outer;
            return;
        }
    }
}

std::vector<LogCapture::Line> LogCapture::Lines() const
{
    std::lock_guard lock(s_mutex);
    // The returned copy is made before the lock is released, so later writes do not affect it.
    return m_lines;
}

std::vector<std::string> LogCapture::Texts(LogLevel a_level) const
{
    std::lock_guard lock(s_mutex);
    std::vector<std::string> texts;
    for (const Line& line : m_lines)
    {
        if (line.level == a_level)
        {
            texts.push_back(line.text);
        }
    }
    return texts;
}

std::size_t LogCapture::Count(LogLevel a_level) const
{
    std::lock_guard lock(s_mutex);
    std::size_t n = 0;
    for (const Line& line : m_lines)
    {
        n += line.level == a_level ? 1 : 0;
    }
    return n;
}

std::size_t LogCapture::Count() const
{
    std::lock_guard lock(s_mutex);
    return m_lines.size();
}

bool LogCapture::Has(std::string_view a_text) const
{
    std::lock_guard lock(s_mutex);
    for (const Line& line : m_lines)
    {
        if (line.text == a_text)
        {
            return true;
        }
    }
    return false;
}

void LogCapture::Clear()
{
    std::lock_guard lock(s_mutex);
    // Drops only this capture's lines; it stays linked and goes on recording.
    m_lines.clear();
}

}  // namespace engine
