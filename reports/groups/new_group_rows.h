#pragma once
// The rows of the new groups report: one per group read, or one "No New
// Groups" row for a hotel whose statement returned none, gathered hotel by
// hotel and then put in the order the options chose.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/value.h"
#include "platform/dataset/dataset.h"
#include "reports/groups/group_reading.h"
#include "reports/groups/new_groups_options.h"
#include "reports/groups/text_pool.h"

namespace reports::groups {

// The six catering sums: forecast food, beverage, rent; actual food, beverage, rent.
using CateringSums = std::array<double, 6>;

// The texts view a TextPool (or texts that outlive the row). The hotel code
// tells hotels apart: two may share a name.
struct NewGroupRow {
    std::string_view hotelName, hotelCode, region, sortOrder;
    std::string_view salesId, salesPersonName, fileCode, bookName, statusWord, segment;
    std::string_view shownDate, arrivalDate, departureDate;  // as the dataset writes dates
    std::string_view rooms;                                  // the text of the rooms column, as sorted
    core::Value adr;
    std::string_view roomRevenue;
    core::Value pickUp, actualAdr, actualRevenue;
    std::string_view accountName, contactFirst, contactLast, contactPhone, email;
    std::array<core::Value, 6> catering;  // empty values for a group without catering rows
    std::string_view eventNo, street, city, state, zip, cancel, cancelCode;
};

// The rows of a run in their order, with the texts they view: one pool per
// hotel, so freeing the list is a few large blocks a hotel.
struct NewGroupList {
    std::deque<TextPool> texts;  // declared before the rows, so freed after them
    std::vector<NewGroupRow> rows;

    // Lets go of the rows, then of each hotel's texts, serving the window between.
    void release();
};

// Every DAILYFB row of the catering result summed by its event, wherever it stands.
std::unordered_map<std::string, CateringSums> cateringByEvent(ds::Dataset& catering);

// Views, like the rows' texts.
struct HotelLabel {
    std::string_view name, region, sortOrder, code;
};

// Appends the hotel's rows from its GROUPS result (read up to the row limit,
// each read record counting, kept or dropped), their texts kept in `texts`.
void appendHotelGroups(ds::Dataset& groups, const NewGroupsOptions& o, const HotelLabel& hotel,
                       const KeyedTexts& salesPeople, const std::unordered_map<std::string, CateringSums>& catering,
                       TextPool& texts, std::vector<NewGroupRow>& rows);

// The row of a hotel whose statement returned no group (its texts the label's or fixed).
NewGroupRow noNewGroupsRow(const HotelLabel& hotel);

// The rows of every hotel, hotel after hotel, in the chosen order: the key texts
// joined, compared byte by byte; equal keys keep the order gathered. The hotel
// code follows its name, so two hotels of one name keep their rows apart.
std::vector<NewGroupRow> orderNewGroupRows(std::vector<std::vector<NewGroupRow>> hotels, GroupOrder order);

}  // namespace reports::groups
