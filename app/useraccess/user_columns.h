#pragma once
// The USERS columns the user window shows and edits: the identity edits and
// the rights check boxes by group, with the value each box gets for a new user.
// The form's check boxes and Add's defaults are both made from this one table.

#include <string>
#include <vector>

namespace useraccess {

enum class NewUserValue { Empty, True, False };

struct RightBox {
    std::string caption;
    std::string column;
    NewUserValue onAdd;
};

struct RightBoxGroup {
    std::string label;
    std::vector<RightBox> boxes;
};

const std::vector<RightBoxGroup>& rightBoxGroups();

struct TextColumn {
    const char* label;
    const char* column;
    bool upperCase;
};

// The text edits of "User Details", in order.
const std::vector<TextColumn>& textColumns();

struct FlagColumn {
    const char* caption;
    const char* column;
};

// The two check boxes outside the rights groups.
const std::vector<FlagColumn>& flagColumns();

// Column values Add gives a new row beyond the boxes: ADMIN false.
inline constexpr const char* kAdminColumn = "ADMIN";

}  // namespace useraccess
