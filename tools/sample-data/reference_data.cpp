#include "tools/sample-data/reference_data.h"

namespace sample {

// "V" has one character on purpose: lists pad such codes.
const std::vector<CodeRow>& callTypes() {
    // Order matters: the call goals pick types by index (p + t) modulo the list's size. Points run
    // from 0.5 to 4, and KEY_CODE is Y or N.
    static const std::vector<CodeRow> rows = {
        {"APP", "Appointment", 3, "Y"},      {"TEL", "Telephone Call", 1, "Y"},
        {"SIT", "Site Inspection", 4, "Y"},  {"ENT", "Entertainment", 3, "Y"},
        {"EML", "E-Mail", 0.5, "N"},         {"PRO", "Proposal Sent", 2, "Y"},
        {"LTR", "Letter", 0.5, "N"},         {"PRS", "Prospecting Call", 1.5, "Y"},
        {"V", "Voice Mail", 0.5, "N"}};
    return rows;
}

const std::vector<CodeRow>& segmentRows() {
    static const std::vector<CodeRow> rows = {
        {"CORP", "Corporate", 0, "I"},       {"GOVT", "Government", 0, "I"},
        {"LEIS", "Leisure", 0, "I"},         {"ASSN", "Association", 0, "G"},
        {"CORG", "Corporate Group", 0, "G"}, {"SMRF", "SMERF", 0, "G"},
        {"TOUR", "Tour and Travel", 0, "G"}};
    return rows;
}

// Three characters, as the segment edits of the report forms take them.
const std::vector<CodeRow>& shortGroupSegments() {
    // Kept apart from segmentRows so the draws over that list do not change; MASTSEG lists both
    // sets.
    static const std::vector<CodeRow> rows = {{"COR", "Corporate Meeting", 0, "G"},
                                              {"ASN", "Association Meeting", 0, "G"}};
    return rows;
}

const std::vector<CodeRow>& traceCodes() {
    static const std::vector<CodeRow> rows = {{"FU", "Follow Up Call"}, {"SNDP", "Send Proposal"},
                                              {"CONT", "Contract Due"},  {"SITE", "Site Visit"},
                                              {"BDAY", "Birthday Card"}, {"RENW", "Renewal"}};
    return rows;
}

const std::vector<CodeRow>& lostCodes() {
    static const std::vector<CodeRow> rows = {{"RAT", "Rate Too High"},     {"DAT", "Dates Not Available"},
                                              {"SPC", "Not Enough Space"},  {"LOC", "Location"},
                                              {"BUD", "Budget Cut"},        {"CXL", "Event Cancelled"}};
    return rows;
}

const std::vector<CodeRow>& origins() {
    static const std::vector<CodeRow> rows = {{"WEB", "Web Site"}, {"CVB", "Convention Bureau"},
                                              {"REP", "Sales Rep"}, {"DIR", "Direct Call"},
                                              {"NSO", "National Sales Office"}};
    return rows;
}

const std::vector<CodeRow>& functionTypes() {
    // value holds the price; the meeting room has a price of 0.
    static const std::vector<CodeRow> rows = {{"BKFT", "Breakfast", 18.5}, {"LUNC", "Lunch", 28},
                                              {"DINR", "Dinner", 55},      {"RECP", "Reception", 35},
                                              {"BRK", "Coffee Break", 12}, {"MEET", "Meeting Room", 0}};
    return rows;
}

const std::vector<CodeRow>& subSegments() {
    static const std::vector<CodeRow> rows = {{"CRP1", "National Corporate"}, {"CRP2", "Local Corporate"},
                                              {"ASN1", "State Association"},  {"SPT", "Sports Teams"}};
    return rows;
}

const std::vector<CodeRow>& parents() {
    static const std::vector<CodeRow> rows = {{"P0001", "Atlas Holdings"}, {"P0002", "Meridian Group"},
                                              {"P0003", "Union Partners"}};
    return rows;
}

}  // namespace sample
