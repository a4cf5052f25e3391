#pragma once
// The shared state objects of the app: registered in order with a maker, each
// made at its first lookup and kept for the whole run.

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

namespace sardel {

class Providers
{
public:
    static Providers &instance();

    template<typename T>
    void add(std::string name, std::function<std::unique_ptr<T>()> maker)
    {
        m_entries.push_back({std::type_index(typeid(T)), std::move(name),
                             [maker = std::move(maker)]() -> std::shared_ptr<void> { return std::shared_ptr<T>(maker()); },
                             nullptr});
    }

    template<typename T>
    T &lookup()
    {
        for (auto &entry : m_entries) {
            if (entry.type != std::type_index(typeid(T)))
                continue;
            if (!entry.object)
                entry.object = entry.maker();
            return *static_cast<T *>(entry.object.get());
        }
        throw std::logic_error("no provider registered for this type");
    }

    template<typename T>
    bool created() const
    {
        for (const auto &entry : m_entries)
            if (entry.type == std::type_index(typeid(T)))
                return bool(entry.object);
        return false;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &entry : m_entries)
            out.push_back(entry.name);
        return out;
    }

    // Tests start from an empty registry.
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        std::type_index type;
        std::string name;
        std::function<std::shared_ptr<void>()> maker;
        std::shared_ptr<void> object;
    };
    std::vector<Entry> m_entries;
};

} // namespace sardel
