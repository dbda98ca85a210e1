// Moves a module's descriptors to other sets and bindings, for the layer to
// specialise a shader to one pipeline layout. The case that needs it: one
// register seen by two root parameters of different visibility (b0 for the
// vertex stage and b0 for the pixel stage) lands at the same set and binding
// in both modules, and one pipeline layout cannot hold two descriptors there;
// rewriting one stage's copy to a free binding separates them. Counters move
// with whatever the callback says for them (see ShaderBindings.h for theirs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SpirvBindingRemap {

struct Slot {
    uint32_t set;
    uint32_t binding;
    bool operator==(const Slot&) const = default;
};

// Rewrites the set and binding of every decorated resource to remap(old); false with a
// reason for a malformed module, which is then left unchanged.
bool Remap(std::vector<uint32_t>& words, const std::function<Slot(Slot)>& remap, std::string& error);

} // namespace SpirvBindingRemap
