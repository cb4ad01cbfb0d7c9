#include <gtest/gtest.h>

#include "tools/sample-data/generator.h"
#include "tools/sample-data/memory_sink.h"

namespace {

sample::DatabaseSpec oneHotel(int index = 0) {
    sample::DatabaseSpec db = sample::databaseVariation(index);
    db.name = "H0001";
    db.hotels = {{"H0001", "Harbor View Hotel", "Boston", "MA", 1, "Harbor"}};
    return db;
}

TEST(Generator, SameSeedSameRows) {
    const core::Date today = core::Date::fromYmd(2024, 6, 15);
    sample::MemorySink a, b;
    sample::generateDatabase(oneHotel(), sample::Scale::fromRows(50), 7, today, a);
    sample::generateDatabase(oneHotel(), sample::Scale::fromRows(50), 7, today, b);
    ASSERT_EQ(a.tables().size(), b.tables().size());
    for (const auto& [name, t] : a.tables()) {
        ASSERT_EQ(t->rows(), b.table(name)->rows()) << name;
    }
    EXPECT_EQ(a.table("SALECALL")->recordCount(), 50);
    EXPECT_GE(a.table("DAILYRM")->recordCount(), 50);
}

}  // namespace
