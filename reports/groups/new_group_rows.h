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

namespace reports::groups {

// The six catering sums: forecast food, beverage, rent; actual food, beverage, rent.
using CateringSums = std::array<double, 6>;

struct NewGroupRow {
    std::string hotelName, region, sortOrder;
    std::string salesId, salesPersonName, fileCode, bookName, statusWord, segment;
    std::string shownDate, arrivalDate, departureDate;  // as the dataset writes dates
    std::string rooms;                                  // the text of the rooms column, as sorted
    core::Value adr;
    std::string roomRevenue;
    core::Value pickUp, actualAdr, actualRevenue;
    std::string accountName, contactFirst, contactLast, contactPhone, email;
    std::array<core::Value, 6> catering;  // empty values for a group without catering rows
    std::string eventNo, street, city, state, zip, cancel, cancelCode;
};

// Every DAILYFB row of the catering result summed by its event, wherever it stands.
std::unordered_map<std::string, CateringSums> cateringByEvent(ds::Dataset& catering);

struct HotelLabel {
    std::string name, region, sortOrder;
};

// Appends the hotel's rows from its GROUPS result (read up to the row limit,
// each read record counting, kept or dropped).
void appendHotelGroups(ds::Dataset& groups, const NewGroupsOptions& o, const HotelLabel& hotel,
                       const KeyedTexts& salesPeople, const std::unordered_map<std::string, CateringSums>& catering,
                       std::vector<NewGroupRow>& rows);

// The row of a hotel whose statement returned no group.
NewGroupRow noNewGroupsRow(const HotelLabel& hotel);

// The rows of every hotel, hotel after hotel, in the chosen order: the key texts
// joined, compared byte by byte; equal keys keep the order gathered.
std::vector<NewGroupRow> orderNewGroupRows(std::vector<std::vector<NewGroupRow>> hotels, GroupOrder order);

}  // namespace reports::groups
