// The pool the new groups rows keep their texts in: a kept text is a copy that
// holds, wherever the text came from and however many texts follow it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "reports/groups/text_pool.h"

namespace reports::groups::testing {
namespace {

TEST(TextPool, KeptTextsHoldWhileTheSourceChangesAndManyBlocksFill) {
    TextPool pool;
    std::string source;  // reused for every text, as a record set reuses its buffer
    std::vector<std::string_view> kept;
    std::vector<std::string> expected;
    // Some 2 MB: far past the first block, so texts sit in many blocks.
    for (int i = 0; i < 40'000; ++i) {
        source.assign(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
        source += std::to_string(i);
        kept.push_back(pool.keep(source));
        expected.push_back(source);
    }
    source.assign(source.size(), '#');
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], expected[i]) << i;
    EXPECT_TRUE(pool.keep(std::string()).empty());
}

}  // namespace
}  // namespace reports::groups::testing
