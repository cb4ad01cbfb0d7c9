/*
 * Checks that the model shows a table's rows and headers, masks a column, sorts, maps rows to
 * record identities and writes edits through to the table only once editing is turned on.
 */
#include <gtest/gtest.h>

#include "platform/dataset/dataset_model.h"
#include "platform/dataset/memtable.h"

using namespace ds;

TEST(DatasetModel, ShowsSortsEditsAndMasks) {
    MemTable t({{"NAME", FieldType::String}, {"PASSWORD", FieldType::String}, {"N", FieldType::Integer}});
    t.appendRow({"b", "secret", 2});
    t.appendRow({"a", "", 1});
    t.open();
    DatasetModel m(&t);
    m.setMaskedColumn(1, true);
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "NAME");
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), "*****");
    // A masked column shows an empty value as empty, not as the mask.
    EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), "");
    m.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(), "a");
    // After the model sorts, row 0 shows the second record that was appended, and that record's
    // identity is 2.
    EXPECT_EQ(m.recordIdOfRow(0), 2);
    EXPECT_FALSE(m.setData(m.index(0, 2), 5, Qt::EditRole));  // read-only by default
    m.setEditable(true);
    EXPECT_TRUE(m.setData(m.index(0, 2), 5, Qt::EditRole));
    // The model's sort left the table's own order alone, so table row 1 is the record that was
    // edited.
    t.setCurrentRow(1);
    EXPECT_EQ(t["N"].asInteger(), 5);
}
