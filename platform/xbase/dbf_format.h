#pragma once
// The on-disk layout of a DBF table: header, field descriptors and record bytes,
// for dBase III, FoxPro 2 and Visual FoxPro files. Pure functions over bytes, so
// the table class, the expression compiler and the fuzz targets share them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace xbase {

// Every failure of this layer; the message names the file.
class XbaseError : public ds::DatasetError {
public:
    using ds::DatasetError::DatasetError;
};

// Not a failure of the change: it is stored in the table's files (a record
// set's post or delete ends as done, ds::ChangeMade), and the message says
// what stands against it: the flush of its folder's names failed once its own
// bytes were on the disk, and what a power cut may still do to it
// (core::notFlushed()); or its index is rebuilt at the next open. A change
// whose own bytes could not be flushed is never this: the drive may have
// lost them.
class StoredWithNote : public XbaseError, public ds::ChangeMade {
public:
    using XbaseError::XbaseError;
};

// An open refused because the table is open elsewhere: exclusively, or at all
// for an exclusive open.
class TableInUseError : public XbaseError {
public:
    using XbaseError::XbaseError;
};

enum class DbfFlavor {
    DBase3,        // 0x03 / 0x83 with .DBT memo
    FoxPro,        // 0x03 / 0xF5 with .FPT memo
    VisualFoxPro,  // 0x30 / 0x31, binary memo pointers, .FPT memo
};

enum class MemoKind { None, Dbt3, Dbt4, Fpt };

// One field descriptor as stored.
struct DbfField {
    std::string name;   // upper case as stored
    char type = 'C';    // C N F D L M G B I T Y W V Q P 0
    uint32_t offset = 0;  // from the start of the record (byte 0 is the deleted flag)
    uint32_t length = 0;
    uint8_t decimals = 0;
    uint8_t flags = 0;  // VFP: 0x01 system (hidden), 0x02 nullable, 0x04 binary, 0x0C autoinc
    int nullBit = -1;   // bit in _NullFlags when nullable (VFP)
    bool hidden() const { return (flags & 0x01) != 0; }
    bool isMemo() const;  // M, G, W, P and B in a dBase table: the bytes point into the memo file
};

// The parsed header and the record layout.
struct DbfHeader {
    uint8_t version = 0x03;
    DbfFlavor flavor = DbfFlavor::DBase3;
    MemoKind memo = MemoKind::None;
    core::Date lastUpdate;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 1;
    uint8_t tableFlags = 0;  // 0x01 structural .cdx present (FoxPro), 0x02 memo (VFP)
    uint8_t codePage = 0x03;
    std::vector<DbfField> fields;  // every descriptor, hidden ones included
    int nullFlagsField = -1;       // index of _NullFlags, -1 when none
    std::string changeMark;        // bytes 16-27 as read (change_mark.h); never written from here

    bool hasStructuralIndex() const { return (tableFlags & 0x01) != 0; }
    // Index into `fields` by name (case-insensitive), -1 when unknown.
    int fieldIndex(std::string_view name) const;
};

// Parses and checks a header; `fileSize` lets it reject a record count beyond the
// file. Throws XbaseError naming `fileName` on anything malformed.
DbfHeader parseHeader(std::string_view bytes, uint64_t fileSize, const std::string& fileName);
// How many header bytes parseHeader needs at least before it can tell the full length.
constexpr size_t kHeaderPrefix = 32;

// Builds a complete header (descriptors, terminator, VFP backlink area).
std::string serializeHeader(const DbfHeader& h);
// Rewrites bytes 1..7 (update date and record count) of an existing header.
void encodeCountAndDate(char* headerStart, uint32_t recordCount, core::Date updated);

// A field definition as the table creator gives it.
struct FieldSpec {
    std::string name;
    char type = 'C';
    int length = 0;  // 0: the type's natural width
    int decimals = 0;
    bool autoIncrement = false;  // VFP I fields
};
// Field specs for record-set field definitions, in the given flavor.
std::vector<FieldSpec> specsFromDefs(const std::vector<ds::FieldDef>& defs, DbfFlavor flavor);
// A header for a new empty table; throws XbaseError on a bad spec.
DbfHeader makeHeader(const std::vector<FieldSpec>& specs, DbfFlavor flavor, const std::string& fileName);
// The record-set view of a stored field.
ds::FieldDef fieldDefOf(const DbfField& f);

// Field value decoding and encoding. Text is code page 1252 on disk and UTF-8 here.
// Memo fields are not decoded here (see MemoFile); memoBlock reads their pointer.
core::Value decodeField(const DbfField& f, const char* record, const DbfHeader& h);
uint32_t memoBlock(const DbfField& f, const char* record);
void setMemoBlock(const DbfField& f, char* record, uint32_t block);
// Writes `v` into the record; throws XbaseError (naming the field) when it does not fit.
void encodeField(const DbfField& f, char* record, const core::Value& v, const DbfHeader& h);
// A blank record (deleted flag clear, every field empty).
std::string blankRecord(const DbfHeader& h);

// Julian day numbers as stored in T fields and CDX date keys.
constexpr int32_t kJulian1970 = 2440588;

}  // namespace xbase
