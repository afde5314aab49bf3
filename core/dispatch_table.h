// A table of implementations of one thing, slowest first, each with the test
// of whether this CPU runs it. The dispatchers answer from it afresh on every
// call: nothing is cached, so the module keeps no state of its own.
#pragma once

#include <cstddef>
#include <vector>

namespace harnox {

template <typename Item>
struct DispatchEntry {
    Item item;
    bool (*runs)();
};

// The test of an entry that any CPU runs (the plain version).
inline bool RunsAnywhere() { return true; }

// Every entry built into the library, whether or not this CPU can run it.
template <typename Item, std::size_t N>
std::vector<Item> BuiltItems(const DispatchEntry<Item> (&table)[N]) {
    std::vector<Item> items;
    for (const DispatchEntry<Item>& entry : table) items.push_back(entry.item);
    return items;
}

// Every entry this CPU can run, slowest first.
template <typename Item, std::size_t N>
std::vector<Item> SupportedItems(const DispatchEntry<Item> (&table)[N]) {
    std::vector<Item> items;
    for (const DispatchEntry<Item>& entry : table)
        if (entry.runs()) items.push_back(entry.item);
    return items;
}

// The last (fastest) entry this CPU can run; the first entry runs anywhere.
template <typename Item, std::size_t N>
const Item& BestItem(const DispatchEntry<Item> (&table)[N]) {
    const DispatchEntry<Item>* best = &table[0];
    for (const DispatchEntry<Item>& entry : table)
        if (entry.runs()) best = &entry;
    return best->item;
}

}  // namespace harnox
