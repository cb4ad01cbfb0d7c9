#pragma once
// xBase expressions for record filters and index keys, compiled once against a
// table's fields and evaluated straight on the raw record bytes.
//
// Operators: + - * / on numbers, + - on texts and dates, = == <> # != < <= > >=,
// $ (contained in), .and. .or. .not. !, parentheses. Literals: 'text' "text"
// [text], numbers, {^yyyy-mm-dd} / {mm/dd/yy} dates, .T. .F. .Y. .N.
// Text comparison ignores trailing blanks on both sides: "H1" = "H1  " holds and
// "H1" = "H10" does not. dtos() of an empty date is eight blanks.

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/xbase/dbf_format.h"

namespace xbase {

// A malformed expression, an unknown field or function; position() is 1-based.
class ExpressionError : public XbaseError {
public:
    ExpressionError(const std::string& message, int position)
        : XbaseError(message), position_(position) {}
    int position() const { return position_; }

private:
    int position_;
};

enum class ExprType { Character, Numeric, Date, Logical, DateTime };

// Reads memo text for expressions that use memo fields (may be null: memos read empty).
class MemoSource {
public:
    virtual ~MemoSource() = default;
    virtual std::string memoText(const DbfField& f, const char* record) const = 0;
};

class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Throws ExpressionError: "Unknown field 'X' at position 7 in expression '...'".
    static Expression compile(std::string_view text, const DbfHeader& layout,
                              const MemoSource* memos = nullptr);

    bool valid() const { return impl_ != nullptr; }
    const std::string& text() const;
    ExprType type() const;
    // The widest result a Character expression gives (an index key's width).
    int width() const;

    // `record` is the full record (byte 0 is the deleted flag).
    // A Logical expression's value; other types throw ExpressionError.
    bool test(const char* record) const;
    core::Value evaluate(const char* record) const;
    // The index key in the compound index's binary form: texts padded with blanks
    // to width(), numbers and dates as 8 ordered bytes, logicals 'T'/'F'.
    void key(const char* record, std::string& out) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Key bytes for a looked-up value on a tag of the given key type and width:
// text padded with blanks (cut to the width), numbers and dates encoded as keys.
std::string encodeKeyValue(const core::Value& v, ExprType keyType, int width);
// Order-preserving 8-byte form of a double (numeric and date keys).
void encodeNumberKey(double v, char out[8]);
double decodeNumberKey(const char in[8]);

}  // namespace xbase
