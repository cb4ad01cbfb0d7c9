#pragma once
// Maps keyed by text that are looked up by a view of a text as well, so a key
// read in place (a field of a stored row) is found without copying it.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace core {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace core
