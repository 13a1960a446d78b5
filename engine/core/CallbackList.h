#pragma once
// An ordered list of listeners, called in the order they were added. Listeners may add or
// remove listeners (themselves included) while the list is being invoked: removals take effect
// at once, additions from the next invocation.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine
{

template <class... TArgs>
class CallbackList
{
public:
    using Callback = std::function<void(TArgs...)>;
    using Id = std::uint32_t;

    // Returns an id for Remove; a null callback is ignored and returns 0.
    Id Add(Callback a_callback)
    {
        if (!a_callback)
        {
            return 0;
        }
        m_entries.push_back({++m_lastId, std::move(a_callback)});
        return m_lastId;
    }

    // Removes the listener with this id; unknown ids are ignored.
    void Remove(Id a_id)
    {
        for (Entry& entry : m_entries)
        {
            if (entry.id == a_id)
            {
                entry.id = 0;
                entry.callback = nullptr;
            }
        }
        if (m_depth == 0)
        {
            Compact();
        }
    }

    void Clear()
    {
        for (Entry& entry : m_entries)
        {
            entry.id = 0;
        }
        if (m_depth == 0)
        {
            m_entries.clear();
        }
    }

    void Invoke(TArgs... a_args)
    {
        ++m_depth;
        const std::size_t count = m_entries.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            if (m_entries[i].id != 0)
            {
                // Copy: the callback may remove itself and the vector may grow.
                Callback callback = m_entries[i].callback;
                callback(a_args...);
            }
        }
        if (--m_depth == 0)
        {
            Compact();
        }
    }

    std::size_t Count() const
    {
        std::size_t n = 0;
        for (const Entry& entry : m_entries)
        {
            n += entry.id != 0 ? 1 : 0;
        }
        return n;
    }
    bool Empty() const { return Count() == 0; }

private:
    struct Entry
    {
        Id id;
        Callback callback;
    };

    void Compact()
    {
        std::erase_if(m_entries, [](const Entry& a_e) { return a_e.id == 0; });
    }

    std::vector<Entry> m_entries;
    Id m_lastId = 0;
    int m_depth = 0;
};

}  // namespace engine
