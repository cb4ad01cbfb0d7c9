#pragma once
// The xBase expression grammar: text to an evaluation tree, with types checked.

#include <memory>
#include <string_view>

#include "platform/xbase/dbf_format.h"

namespace xbase::expr {

struct Node;

// Throws ExpressionError naming what is wrong and where.
std::unique_ptr<Node> parseExpression(std::string_view text, const DbfHeader& layout);

}  // namespace xbase::expr
