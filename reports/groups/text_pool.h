#pragma once
// Texts kept for as long as a list of rows lives, packed into a few large
// blocks: the rows hold views into them, so letting the list go frees those
// blocks rather than one small block per text.

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <string_view>

namespace reports::groups {

class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    // A copy of `text` that holds while the pool lives.
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        char* at = static_cast<char*>(blocks_.allocate(text.size(), 1));
        std::memcpy(at, text.data(), text.size());
        return {at, text.size()};
    }

private:
    // Each further block is larger, so a hotel's texts take a dozen or so.
    static constexpr std::size_t kFirstBlock = 64 * 1024;
    std::pmr::monotonic_buffer_resource blocks_{kFirstBlock};
};

}  // namespace reports::groups
