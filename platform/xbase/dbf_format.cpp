/*
 * Reads and writes the header and records of xBase table files. parseHeader checks a header's
 * bytes against the file's size and walks its 32-byte field descriptors up to the 0x0D terminator;
 * serializeHeader writes that layout back. New tables go from ds::FieldDef through specsFromDefs
 * to makeHeader, and fieldDefOf maps a field back. decodeField and encodeField turn one field of a
 * record buffer into a core::Value and back, consulting the null flags field for fields that carry
 * a null bit; memo fields are handled only as block numbers through memoBlock and setMemoBlock.
 * blankRecord gives the starting bytes of a new record.
 */
#include "platform/xbase/dbf_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/core/text.h"
#include "platform/xbase/change_mark.h"
#include "platform/xbase/dbf_util.h"

namespace xbase {

namespace {

// These version bytes select the Visual FoxPro flavor, which changes how field offsets, flags and
// null bits are read.
bool isVfpVersion(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// parseHeader refuses any version byte not listed here.
bool knownVersion(uint8_t v) {
    switch (v) {
        case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
        case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xE5: case 0xF5: case 0xFB:
            return true;
        default:
            return false;
    }
}

// "-0.00" (a negative zero, or a value that rounds to zero at the field's
// decimals) becomes "0.00": other xBase programs write zero so, and a key
// made from the text would sort it apart from zero. Gives the new length.
int withoutNegativeZero(char* text, int n) {
    // For example "-0.00" (n 5) becomes "0.00" (4), while "-0.01" is kept. A length below 2,
    // including the -1 encodeField passes when formatting fails, comes back unchanged.
    if (n < 2 || text[0] != '-' || !std::all_of(text + 1, text + n, [](char c) { return c == '0' || c == '.'; }))
        return n;
    std::memmove(text, text + 1, size_t(n - 1));
    return n - 1;
}

bool knownType(char t) {
    // strchr also matches the string's terminating NUL, hence the separate test for '\0'.
    return std::strchr("CNFDLMGBITYWVQP0@+O", t) != nullptr && t != '\0';
}

[[noreturn]] void bad(const std::string& fileName, const std::string& what) {
    throw XbaseError(fileName + ": " + what);
}

std::string hex2(unsigned v) {
    char buf[8];
    // Masked to one byte, so the message always shows two hex digits.
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

bool validFieldName(std::string_view n) {
    // One to ten characters: a letter or underscore first, then letters, digits or underscores.
    if (n.empty() || n.size() > 10) return false;
    auto c0 = static_cast<unsigned char>(n[0]);
    if (!(std::isalpha(c0) || c0 == '_')) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

}  // namespace

bool DbfField::isMemo() const {
    return type == 'M' || type == 'G' || type == 'W' || type == 'P';
}

// Compared without regard to case; gives the first match, or -1 when no field has that name.
int DbfHeader::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (core::equalsNoCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

DbfHeader parseHeader(std::string_view bytes, uint64_t fileSize, const std::string& fileName) {
    if (bytes.size() < kHeaderPrefix) bad(fileName, "the table header is truncated");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    DbfHeader h;
    h.version = b[0];
    if (!knownVersion(h.version)) bad(fileName, "not a DBF table (unknown version byte " + hex2(h.version) + ")");
    h.flavor = isVfpVersion(h.version) ? DbfFlavor::VisualFoxPro
             : (h.version == 0xF5 || h.version == 0xFB) ? DbfFlavor::FoxPro
                                                        : DbfFlavor::DBase3;
    int yy = b[1], mm = b[2], dd = b[3];
    // A two-digit year below 80 is taken as 20xx: byte 24 gives 2024, byte 95 gives 1995. An
    // impossible month or day leaves lastUpdate unset.
    if (auto d = core::Date::tryFromYmd(yy < 80 ? 2000 + yy : 1900 + yy, mm, dd)) h.lastUpdate = *d;
    h.recordCount = getLE32(b + 4);
    h.headerLength = getLE16(b + 8);
    h.recordLength = getLE16(b + 10);
    h.tableFlags = b[28];
    h.codePage = b[29];
    // The 12 mark bytes are copied as they stand, whether they hold a mark or not; callers test
    // them with isChangeMark.
    h.changeMark.assign(bytes.substr(kChangeMarkOffset, kChangeMarkSize));
    if (h.headerLength < 33) bad(fileName, "the table header is corrupt (header length " + std::to_string(h.headerLength) + ")");
    if (h.recordLength < 1) bad(fileName, "the table header is corrupt (record length 0)");
    if (fileSize < h.headerLength || bytes.size() < h.headerLength)
        bad(fileName, "the table header is truncated");
    // Computed in 64 bits so the product cannot wrap: header 97 plus 1000 records of 50 bytes
    // needs 50097 bytes.
    uint64_t needed = uint64_t(h.headerLength) + uint64_t(h.recordCount) * h.recordLength;
    if (needed > fileSize)
        bad(fileName, "the header's record count " + std::to_string(h.recordCount) +
                          " is beyond the file's length (" + std::to_string(fileSize) + " bytes)");

    bool vfp = h.flavor == DbfFlavor::VisualFoxPro;
    uint32_t nextOffset = 1;
    int nullBits = 0;
    size_t pos = 32;
    bool terminated = false;
    // Descriptors follow each other in 32-byte steps from byte 32. A descriptor that would run
    // past headerLength ends the walk without a terminator, and the table is then refused.
    while (pos + 1 <= h.headerLength) {
        if (b[pos] == 0x0D) { terminated = true; break; }
        if (pos + 32 > h.headerLength) break;
        const unsigned char* d = b + pos;
        DbfField f;
        size_t nlen = 0;
        while (nlen < 11 && d[nlen] != 0) ++nlen;
        f.name = core::toUpper(std::string_view(reinterpret_cast<const char*>(d), nlen));
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        f.type = static_cast<char>(std::toupper(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        f.flags = vfp ? d[18] : 0;
        if (!knownType(f.type))
            bad(fileName, "field " + std::to_string(h.fields.size() + 1) + " has an unknown type " + hex2(d[11]));
        if (f.type == 'C' && !vfp && f.decimals != 0) {  // Clipper-style long character fields
            // The decimals byte is the high byte of the width: length 0x10 with decimals 0x02
            // gives 528. serializeHeader splits such widths the same way.
            f.length = f.length | (uint32_t(f.decimals) << 8);
            f.decimals = 0;
        }
        if (f.length == 0) bad(fileName, "field " + f.name + " has length 0");
        // Visual FoxPro stores each field's offset, and a zero one falls back to the running
        // offset; other flavors lay fields end to end from byte 1.
        f.offset = vfp ? getLE32(d + 12) : nextOffset;
        if (vfp && f.offset == 0) f.offset = nextOffset;
        if (uint64_t(f.offset) + f.length > h.recordLength)
            bad(fileName, "field " + f.name + " lies beyond the record length " + std::to_string(h.recordLength));
        nextOffset = f.offset + f.length;
        // Null bits are numbered in field order among fields flagged 0x02, skipping the null flags
        // field itself.
        if (vfp && (f.flags & 0x02) && f.type != '0') f.nullBit = nullBits++;
        if (f.type == '0') h.nullFlagsField = static_cast<int>(h.fields.size());
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (!terminated) bad(fileName, "the field list of the header is not terminated");
    if (h.fields.empty()) bad(fileName, "the table has no fields");
    // The null flags field needs a bit for every nullable field: nine nullable fields need at
    // least two bytes.
    if (h.nullFlagsField >= 0 && nullBits > int(h.fields[size_t(h.nullFlagsField)].length) * 8)
        bad(fileName, "the null flags field is too short");
    // Without a null flags field, no field is treated as nullable.
    if (h.nullFlagsField < 0)
        for (auto& f : h.fields) f.nullBit = -1;

    bool hasMemo = false;
    for (const auto& f : h.fields) hasMemo = hasMemo || f.isMemo();
    // Only a table with a memo-type field gets a memo kind; one without keeps the header's
    // default.
    if (hasMemo) {
        if (vfp || h.version == 0xF5 || h.version == 0xFB) h.memo = MemoKind::Fpt;
        else if (h.version == 0x8B || h.version == 0xCB || h.version == 0x8E) h.memo = MemoKind::Dbt4;
        else h.memo = MemoKind::Dbt3;  // 0x83, or a 0x03 table whose memo file decides
    }
    return h;
}

std::string serializeHeader(const DbfHeader& h) {
    bool vfp = h.flavor == DbfFlavor::VisualFoxPro;
    // Starts from headerLength zero bytes, so everything not set below stays zero, the change mark
    // bytes 16-27 among them. headerLength must leave room for every descriptor and the
    // terminator, as makeHeader's length does.
    std::string out(h.headerLength, '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    b[0] = h.version;
    encodeCountAndDate(out.data(), h.recordCount, h.lastUpdate);
    putLE16(b + 8, h.headerLength);
    putLE16(b + 10, h.recordLength);
    b[28] = h.tableFlags;
    b[29] = h.codePage;
    size_t pos = 32;
    for (const auto& f : h.fields) {
        unsigned char* d = b + pos;
        // At most 10 name bytes are copied, so the 11-byte name slot always ends in a NUL.
        std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
        d[11] = static_cast<unsigned char>(f.type);
        putLE32(d + 12, f.offset);
        d[16] = static_cast<unsigned char>(f.length & 0xFF);
        // Non-Visual FoxPro character fields wider than 255 keep their high width byte here, as
        // parseHeader reads it back.
        d[17] = (f.type == 'C' && !vfp && f.length > 255) ? static_cast<unsigned char>(f.length >> 8) : f.decimals;
        if (vfp) {
            d[18] = f.flags;
            if ((f.flags & 0x0C) == 0x0C) {  // next value 1, step 1
                putLE32(d + 19, 1);
                d[23] = 1;
            }
        }
        pos += 32;
    }
    b[pos] = 0x0D;
    return out;
}

// A null date leaves bytes 1-3 as they were. The year is stored as year minus 1900: 2024 is stored
// as 124, and parseHeader reads any byte of 80 or more as 1900 plus it, giving 2024 back.
void encodeCountAndDate(char* headerStart, uint32_t recordCount, core::Date updated) {
    auto* b = reinterpret_cast<unsigned char*>(headerStart);
    if (!updated.isNull()) {
        b[1] = static_cast<unsigned char>(updated.year() - 1900);
        b[2] = static_cast<unsigned char>(updated.month());
        b[3] = static_cast<unsigned char>(updated.day());
    }
    putLE32(b + 4, recordCount);
}

std::vector<FieldSpec> specsFromDefs(const std::vector<ds::FieldDef>& defs, DbfFlavor flavor) {
    bool vfp = flavor == DbfFlavor::VisualFoxPro;
    std::vector<FieldSpec> out;
    for (const auto& d : defs) {
        FieldSpec s;
        s.name = d.name;
        switch (d.type) {
            case ds::FieldType::String: s.type = 'C'; s.length = d.size > 0 ? d.size : 254; break;
            case ds::FieldType::Guid: s.type = 'C'; s.length = 38; break;
            case ds::FieldType::Memo: s.type = 'M'; break;
            case ds::FieldType::Blob: s.type = vfp ? 'W' : 'M'; break;
            case ds::FieldType::Integer:
                if (d.size > 0) { s.type = 'N'; s.length = d.size; }
                else if (vfp) s.type = 'I';
                else { s.type = 'N'; s.length = 11; }
                break;
            case ds::FieldType::AutoInc:
                if (vfp) { s.type = 'I'; s.autoIncrement = true; }
                else { s.type = 'N'; s.length = 11; }
                break;
            case ds::FieldType::Float:
                if (d.size > 0) { s.type = 'N'; s.length = d.size; s.decimals = d.decimals; }
                else if (vfp) { s.type = 'B'; s.decimals = d.decimals; }
                else { s.type = 'N'; s.length = 20; s.decimals = d.decimals > 0 ? d.decimals : 6; }
                break;
            case ds::FieldType::Currency:
                if (vfp) s.type = 'Y';
                else { s.type = 'N'; s.length = 20; s.decimals = 4; }
                break;
            case ds::FieldType::Boolean: s.type = 'L'; break;
            case ds::FieldType::Date: s.type = 'D'; break;
            case ds::FieldType::DateTime:
            case ds::FieldType::Time:
                s.type = 'T';
                break;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Validates each spec and lays fields out from offset 1. The header length is 32, plus 32 per
// field, plus 1 for the terminator, plus 263 on Visual FoxPro: three fields there give 392.
DbfHeader makeHeader(const std::vector<FieldSpec>& specs, DbfFlavor flavor, const std::string& fileName) {
    bool vfp = flavor == DbfFlavor::VisualFoxPro;
    if (specs.empty()) bad(fileName, "a table needs at least one field");
    if (specs.size() > 2000) bad(fileName, "too many fields");
    DbfHeader h;
    h.flavor = flavor;
    uint32_t offset = 1;
    bool hasMemo = false, hasAuto = false;
    for (const auto& s : specs) {
        DbfField f;
        f.name = core::toUpper(s.name);
        if (!validFieldName(f.name)) bad(fileName, "invalid field name '" + s.name + "' (letters, digits and _, at most 10)");
        // Names are upper-cased before the duplicate check, so "Name" and "NAME" clash.
        if (h.fieldIndex(f.name) >= 0) bad(fileName, "field " + f.name + " is defined twice");
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
        int len = s.length, dec = s.decimals;
        auto need = [&](bool ok, const char* what) {
            if (!ok) bad(fileName, "field " + f.name + ": " + what);
        };
        switch (f.type) {
            case 'C': need(len >= 1 && len <= 254, "character width must be 1 to 254"); dec = 0; break;
            case 'N': case 'F':
                // A width of 0 takes the default of 10 for N or 20 for F. Decimals must leave two
                // columns: width 10 allows at most 8 decimals.
                if (len == 0) len = f.type == 'N' ? 10 : 20;
                need(len >= 1 && len <= 20, "numeric width must be 1 to 20");
                need(dec >= 0 && (dec == 0 || dec <= len - 2), "too many decimals for the width");
                break;
            case 'D': len = 8; dec = 0; break;
            case 'L': len = 1; dec = 0; break;
            // The memo pointer is 4 bytes (a binary block number) on Visual FoxPro and 10 (decimal
            // digits) elsewhere, the two forms memoBlock and setMemoBlock tell apart by length.
            case 'M': case 'G': len = vfp ? 4 : 10; dec = 0; hasMemo = true; break;
            case 'W': need(vfp, "blob fields need a Visual FoxPro table"); len = 4; dec = 0; hasMemo = true; break;
            case 'I': need(vfp, "integer fields need a Visual FoxPro table"); len = 4; dec = 0; break;
            case 'B': need(vfp, "double fields need a Visual FoxPro table"); len = 8; break;
            case 'Y': need(vfp, "currency fields need a Visual FoxPro table"); len = 8; dec = 4; break;
            case 'T': need(vfp, "date-time fields need a Visual FoxPro table"); len = 8; dec = 0; break;
            default: bad(fileName, "field " + f.name + ": unsupported type '" + std::string(1, f.type) + "'");
        }
        f.length = static_cast<uint32_t>(len);
        f.decimals = static_cast<uint8_t>(dec);
        f.offset = offset;
        if (vfp && (f.type == 'M' || f.type == 'G' || f.type == 'W')) f.flags = f.type == 'W' ? 0x04 : 0;
        // Marks the field with both 0x04 and 0x08, which serializeHeader and fieldDefOf read as
        // counting up.
        if (s.autoIncrement) {
            need(f.type == 'I', "only integer fields count up");
            f.flags = 0x0C;
            hasAuto = true;
        }
        offset += f.length;
        // Checked after each field, so the uint16_t record length set below cannot wrap; it
        // includes the first byte before the fields.
        need(offset <= 65535, "the record is longer than 65535 bytes");
        h.fields.push_back(std::move(f));
    }
    h.recordLength = static_cast<uint16_t>(offset);
    size_t hlen = 32 + 32 * specs.size() + 1 + (vfp ? 263 : 0);
    if (hlen > 65535) bad(fileName, "too many fields");
    h.headerLength = static_cast<uint16_t>(hlen);
    // Without memo fields a FoxPro-flavored table gets version 0x03, which parseHeader reads back
    // as the DBase3 flavor.
    switch (flavor) {
        case DbfFlavor::DBase3: h.version = hasMemo ? 0x83 : 0x03; h.memo = hasMemo ? MemoKind::Dbt3 : MemoKind::None; break;
        case DbfFlavor::FoxPro: h.version = hasMemo ? 0xF5 : 0x03; h.memo = hasMemo ? MemoKind::Fpt : MemoKind::None; break;
        case DbfFlavor::VisualFoxPro:
            h.version = hasAuto ? 0x31 : 0x30;
            h.memo = hasMemo ? MemoKind::Fpt : MemoKind::None;
            if (hasMemo) h.tableFlags |= 0x02;
            break;
    }
    h.codePage = 0x03;
    return h;
}

// N fields map to Integer when they have no decimals and to Float otherwise, keeping width and
// decimals; any type not listed becomes a String of the field's width.
ds::FieldDef fieldDefOf(const DbfField& f) {
    ds::FieldDef d;
    d.name = f.name;
    switch (f.type) {
        case 'C': case 'V': d.type = ds::FieldType::String; d.size = int(f.length); break;
        case 'M': d.type = ds::FieldType::Memo; break;
        case 'G': case 'W': case 'P': case 'Q': d.type = ds::FieldType::Blob; break;
        case 'N':
            if (f.decimals == 0) { d.type = ds::FieldType::Integer; d.size = int(f.length); }
            else { d.type = ds::FieldType::Float; d.size = int(f.length); d.decimals = f.decimals; }
            break;
        case 'F': d.type = ds::FieldType::Float; d.size = int(f.length); d.decimals = f.decimals; break;
        case 'I': d.type = (f.flags & 0x0C) == 0x0C ? ds::FieldType::AutoInc : ds::FieldType::Integer; break;
        case '+': d.type = ds::FieldType::AutoInc; break;
        case 'B': case 'O': d.type = ds::FieldType::Float; d.decimals = f.decimals; break;
        case 'Y': d.type = ds::FieldType::Currency; d.decimals = 4; break;
        case 'L': d.type = ds::FieldType::Boolean; break;
        case 'D': d.type = ds::FieldType::Date; break;
        case 'T': case '@': d.type = ds::FieldType::DateTime; break;
        default: d.type = ds::FieldType::String; d.size = int(f.length); break;
    }
    return d;
}

namespace {

// Bit nullBit is bit nullBit % 8 of byte nullBit / 8 in the null flags field: bit 10 is bit 2 of
// its second byte.
bool isNullByFlag(const DbfField& f, const char* record, const DbfHeader& h) {
    if (f.nullBit < 0 || h.nullFlagsField < 0) return false;
    const DbfField& nf = h.fields[size_t(h.nullFlagsField)];
    auto byte = static_cast<unsigned char>(record[nf.offset + uint32_t(f.nullBit / 8)]);
    return (byte >> (f.nullBit % 8)) & 1;
}

void setNullFlag(const DbfField& f, char* record, const DbfHeader& h, bool isNull) {
    if (f.nullBit < 0 || h.nullFlagsField < 0) return;
    const DbfField& nf = h.fields[size_t(h.nullFlagsField)];
    auto& byte = reinterpret_cast<unsigned char&>(record[nf.offset + uint32_t(f.nullBit / 8)]);
    unsigned char mask = static_cast<unsigned char>(1u << (f.nullBit % 8));
    byte = isNull ? (byte | mask) : (byte & ~mask);
}

std::string fieldText(const char* p, size_t n) {
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return core::cp1252ToUtf8(std::string_view(p, n));
    return std::string(p, n);
}

// Blank text gives null. The integer path is taken only with no '.', 'e' or 'E' and no decimals: "
// 42" gives 42. Otherwise the text is read as a double: "3.50" gives 3.5.
core::Value decodeNumber(const DbfField& f, const char* p) {
    const char* b = p;
    const char* e = p + f.length;
    while (b < e && (*b == ' ' || *b == '\0')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
    if (b == e) return core::Value();
    // from_chars does not accept a leading '+', so it is skipped here.
    if (*b == '+') ++b;
    bool integral = true;
    for (const char* q = b; q < e; ++q)
        if (*q == '.' || *q == 'e' || *q == 'E') integral = false;
    if (integral && f.decimals == 0) {
        int64_t v = 0;
        auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc() && r.ptr == e) return core::Value(v);
    }
    double d = 0;
    auto r = std::from_chars(b, e, d);
    if (r.ec != std::errc() || r.ptr != e) return core::Value();  // '*****' overflow marks and junk read as null
    // An N field without decimals holding "1e3" gives the integer 1000, rounded half-even; the
    // 9.2e18 bound keeps the rounding within int64_t.
    if (f.decimals == 0 && f.type == 'N' && std::fabs(d) < 9.2e18) return core::Value(core::roundHalfEven(d));
    return core::Value(d);
}

}  // namespace

core::Value decodeField(const DbfField& f, const char* record, const DbfHeader& h) {
    const char* p = record + f.offset;
    // A set null bit wins over whatever bytes the field holds.
    if (isNullByFlag(f, record, h)) return core::Value();
    switch (f.type) {
        case 'C': case 'V':
            return core::Value(fieldText(p, f.length));
        case 'N': case 'F':
            return decodeNumber(f, p);
        case 'D': {
            core::Date d = parseDateBytes(p);
            return d.isNull() ? core::Value() : core::Value(d);
        }
        case 'L':
            switch (*p) {
                case 'T': case 't': case 'Y': case 'y': return core::Value(true);
                case 'F': case 'f': case 'N': case 'n': return core::Value(false);
                default: return core::Value();
            }
        case 'I': case '+':
            // Stored as a signed 32-bit little-endian value and sign-extended.
            return core::Value(int64_t(int32_t(getLE32(reinterpret_cast<const unsigned char*>(p)))));
        case 'B': case 'O': {
            double d;
            std::memcpy(&d, p, 8);
            return core::Value(d);
        }
        case 'Y': {
            int64_t v;
            std::memcpy(&v, p, 8);
            // Stored as a count of ten-thousandths: 123450 gives 12.345.
            return core::Value(double(v) / 10000.0);
        }
        case 'T': case '@': {
            auto* u = reinterpret_cast<const unsigned char*>(p);
            // A day number offset by kJulian1970, then milliseconds since midnight. A day of 0 or
            // less gives null, and milliseconds outside one day are taken as midnight.
            auto jd = int32_t(getLE32(u));
            auto ms = int32_t(getLE32(u + 4));
            if (jd <= 0) return core::Value();
            if (ms < 0 || ms >= 86'400'000) ms = 0;
            return core::Value(core::DateTime{core::Date::fromDays(jd - kJulian1970), ms});
        }
        case '0':
            return core::Value();
        default:
            return core::Value();  // memo fields: the table reads them
    }
}

// A 4-byte field holds the block in binary. Otherwise decimal digits are read with spaces and NULs
// skipped wherever they stand, so " 1 2" gives 12; any other character, or a value above 32 bits,
// gives 0.
uint32_t memoBlock(const DbfField& f, const char* record) {
    const char* p = record + f.offset;
    if (f.length == 4) return getLE32(reinterpret_cast<const unsigned char*>(p));
    uint64_t v = 0;
    for (uint32_t i = 0; i < f.length; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') v = v * 10 + uint64_t(c - '0');
        else if (c != ' ' && c != '\0') return 0;
        if (v > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(v);
}

void setMemoBlock(const DbfField& f, char* record, uint32_t block) {
    char* p = record + f.offset;
    // The binary form is written whatever the block, 0 included.
    if (f.length == 4) {
        putLE32(reinterpret_cast<unsigned char*>(p), block);
        return;
    }
    // The text form is right-aligned in spaces: block 1234 in a 10-byte field gives six spaces
    // then "1234". Block 0, or a number wider than the field, leaves it all spaces.
    std::memset(p, ' ', f.length);
    if (block == 0) return;
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%u", block);
    if (uint32_t(n) <= f.length) std::memcpy(p + f.length - uint32_t(n), buf, size_t(n));
}

namespace {

[[noreturn]] void wontFit(const DbfField& f, const std::string& what) {
    throw XbaseError("Field " + f.name + ": " + what);
}

double numberOf(const DbfField& f, const core::Value& v) {
    if (v.isString()) {
        std::string t = core::trimmed(v.toString());
        double d = 0;
        if (t.empty()) return 0;
        if (!core::parseDouble(t, d)) wontFit(f, "'" + t + "' is not a number");
        return d;
    }
    if (v.isDate() || v.isDateTime()) wontFit(f, "a date is not a number");
    return v.toDouble();
}

}  // namespace

namespace {

bool isAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// Writes v into the field's bytes, or throws XbaseError naming the field when it does not fit.
void encodeField(const DbfField& f, char* record, const core::Value& v, const DbfHeader& h) {
    char* p = record + f.offset;
    bool isNull = v.isNull();
    switch (f.type) {
        case 'C': case 'V': {
            // ASCII strings are copied as they are. Other values are converted to cp1252, and
            // dates are written in their dtos form. Either way the width is checked on the stored
            // bytes, so "é" counts as one.
            if (const auto* text = std::get_if<std::string>(&v.variant()); text && isAscii(*text)) {
                if (text->size() > f.length) wontFit(f, "the text of " + std::to_string(text->size()) +
                                                            " characters does not fit the width " + std::to_string(f.length));
                std::memset(p, ' ', f.length);
                std::memcpy(p, text->data(), text->size());
                break;
            }
            std::string t = core::utf8ToCp1252(v.toString());
            if (v.isDate()) t = core::dtosDate(v.toDate());
            if (t.size() > f.length)
                wontFit(f, "the text of " + std::to_string(t.size()) + " characters does not fit the width " +
                               std::to_string(f.length));
            std::memset(p, ' ', f.length);
            std::memcpy(p, t.data(), t.size());
            break;
        }
        case 'N': case 'F': {
            std::memset(p, ' ', f.length);
            // Null or blank text leaves the field all spaces and sets its null bit.
            if (isNull || (v.isString() && core::trimmed(v.toString()).empty())) {
                isNull = true;
                break;
            }
            double d = numberOf(f, v);
            if (!std::isfinite(d)) wontFit(f, "the number is not finite");
            char buf[400];
            int n;
            if (f.decimals == 0) {
                if (std::fabs(d) >= 1e19) wontFit(f, "the number does not fit the width " + std::to_string(f.length));
                // Integers are taken as they are; other values are rounded half-even. The text is
                // right-aligned: 42 in width 5 gives "   42".
                auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v.isInt() ? v.toInt() : core::roundHalfEven(d)));
                n = int(r.ptr - buf);
            } else {
                if (std::fabs(d) >= 1e21) wontFit(f, "the number does not fit the width " + std::to_string(f.length));
                // As printf's "%.*f" writes it in the "C" locale, whatever the process's.
                auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, int(f.decimals));
                n = r.ec == std::errc() ? int(r.ptr - buf) : -1;
                n = withoutNegativeZero(buf, n);
            }
            // Text longer than the width throws; nothing is written into the field.
            if (n < 0 || uint32_t(n) > f.length)
                wontFit(f, "the number " + std::string(buf, size_t(std::max(n, 0))) + " does not fit the width " +
                               std::to_string(f.length));
            std::memcpy(p + f.length - uint32_t(n), buf, size_t(n));
            break;
        }
        case 'D': {
            core::Date d = isNull ? core::Date() : v.toDate();
            // Blank text is accepted as an empty date; any other value that does not convert
            // throws. The null bit follows whether the stored date is empty.
            if (!isNull && d.isNull() && !(v.isString() && core::trimmed(v.toString()).empty()))
                wontFit(f, "'" + v.toString() + "' is not a date");
            writeDateBytes(p, d);
            isNull = d.isNull();
            break;
        }
        case 'L':
            *p = isNull ? ' ' : (v.toBool() ? 'T' : 'F');
            break;
        case 'I': case '+': {
            // Strings are parsed and rounded, doubles rounded half-even (2.5 gives 2), integers
            // taken as they are; null writes 0. Values outside the int32_t range throw.
            int64_t n = isNull ? 0 : (v.isString() ? core::roundHalfEven(numberOf(f, v)) : v.toInt());
            if (v.isDouble()) n = core::roundHalfEven(v.toDouble());
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                wontFit(f, "the number " + std::to_string(n) + " is out of the integer range");
            putLE32(reinterpret_cast<unsigned char*>(p), static_cast<uint32_t>(static_cast<int32_t>(n)));
            break;
        }
        case 'B': case 'O': {
            double d = isNull ? 0.0 : numberOf(f, v);
            std::memcpy(p, &d, 8);
            break;
        }
        case 'Y': {
            double d = isNull ? 0.0 : numberOf(f, v);
            // The bound keeps d times 10000 inside int64_t. llround rounds halves away from zero,
            // so 0.00005 is stored as 1.
            if (std::fabs(d) > 9.2e14) wontFit(f, "the amount is out of the currency range");
            int64_t c = static_cast<int64_t>(std::llround(d * 10000.0));
            std::memcpy(p, &c, 8);
            break;
        }
        case 'T': case '@': {
            core::DateTime dt = isNull ? core::DateTime{} : v.toDateTime();
            if (!isNull && dt.isNull() && !(v.isString() && core::trimmed(v.toString()).empty()))
                wontFit(f, "'" + v.toString() + "' is not a date-time");
            auto* u = reinterpret_cast<unsigned char*>(p);
            // Null or blank writes zeros in both halves, which decodeField reads back as null.
            putLE32(u, dt.isNull() ? 0u : static_cast<uint32_t>(dt.date.days() + kJulian1970));
            putLE32(u + 4, dt.isNull() ? 0u : static_cast<uint32_t>(dt.msecs));
            isNull = dt.isNull();
            break;
        }
        default:
            wontFit(f, "fields of this type cannot be written here");
    }
    // The bit is cleared for any non-null value, so writing a value removes an earlier null.
    setNullFlag(f, record, h, isNull && f.nullBit >= 0);
}

std::string blankRecord(const DbfHeader& h) {
    // Starts all spaces, the byte before the first field included. Binary fields and 4-byte memo
    // pointers become zeros, while 10-byte memo pointers stay blank, which memoBlock reads as
    // block 0.
    std::string r(h.recordLength, ' ');
    for (const auto& f : h.fields) {
        switch (f.type) {
            case 'I': case '+': case 'B': case 'O': case 'Y': case 'T': case '@': case '0':
                std::memset(r.data() + f.offset, 0, f.length);
                break;
            case 'M': case 'G': case 'W': case 'P':
                if (f.length == 4) std::memset(r.data() + f.offset, 0, 4);
                break;
            default:
                break;
        }
    }
    return r;
}

}  // namespace xbase
