#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <initializer_list>

// What each part of the show draws. The part track (Track::part) selects a part number each
// frame; the part's row of the table below lists the layers the frame draws, in drawing order.
// A new part range is one row here; a new layer is one enumerator plus its case where the
// part sequence draws the layers (shell/PartSequence.cpp).
enum class Layer {
    clear,       // clear colour, depth and stencil
    scene,       // the loaded scene with its turning, pulsing centrepiece
    creditCard,  // the credit card of the part (the first part of the range shows card 0)
    swarm,       // the rod swarm, posed from the tracks
    flashes,     // photo, quality and white flashes
    endCard,     // the end card
    speech,      // a speech scene, alone: nothing else, not even a clear
};

// The layers of a range of parts, in drawing order.
struct PartLayers {
    static constexpr std::size_t maxLayers = 7;

    int first = 0;  // first and last part of the range, inclusive
    int last = 0;
    std::array<Layer, maxLayers> layers{};
    std::size_t layerCount = 0;

    constexpr PartLayers() = default;
    constexpr PartLayers(int firstPart, int lastPart, std::initializer_list<Layer> list)
        : first(firstPart), last(lastPart) {
        for (const Layer l : list) layers[layerCount++] = l;
    }

    constexpr bool holds(int part) const { return part >= first && part <= last; }
    constexpr bool draws(Layer layer) const {
        for (std::size_t i = 0; i < layerCount; ++i)
            if (layers[i] == layer) return true;
        return false;
    }
    constexpr const Layer* begin() const { return layers.data(); }
    constexpr const Layer* end() const { return layers.data() + layerCount; }
};

namespace parts {

using enum Layer;

// Ranges do not overlap; a part in none of them draws `otherParts`.
inline constexpr std::array<PartLayers, 6> table = {{
    {4, 6, {speech}},
    {8, 15, {clear, scene, swarm, flashes}},
    {16, 23, {clear, scene, creditCard, swarm, flashes}},
    {24, 31, {clear, scene, swarm, flashes}},
    {48, 79, {clear, scene, swarm, flashes}},
    {80, INT_MAX, {clear, scene, swarm, flashes, endCard}},
}};
inline constexpr PartLayers otherParts{INT_MIN, INT_MAX, {clear, swarm, flashes}};

constexpr bool rangesApart() {
    for (std::size_t a = 0; a < table.size(); ++a) {
        if (table[a].first > table[a].last || table[a].layerCount == 0) return false;
        for (std::size_t b = a + 1; b < table.size(); ++b)
            if (table[a].first <= table[b].last && table[b].first <= table[a].last) return false;
    }
    return true;
}
static_assert(rangesApart(), "each part has one row of layers");

}  // namespace parts

// The row of the table holding `part`, else parts::otherParts.
constexpr const PartLayers& partLayers(int part) {
    for (const PartLayers& row : parts::table)
        if (row.holds(part)) return row;
    return parts::otherParts;
}
