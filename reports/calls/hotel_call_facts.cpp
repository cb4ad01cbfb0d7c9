/*
 * Accumulates one hotel's calls per sales person and call type, keeping the tallies in first-call
 * order, and keeps the first name given for each sales id.
 */
#include "reports/calls/hotel_call_facts.h"

#include "platform/core/text.h"

namespace reports::calls {

void HotelCallFacts::countCall(std::string_view salesId, std::string_view callType) {
    ++callCount;
    // One key buffer for every call: a known pair costs no allocation.
    key_.assign(salesId);
    key_ += '\0';
    key_ += callType;
    auto it = tallyIndex_.find(key_);
    if (it == tallyIndex_.end()) {
        // The index is calls.size() taken before push_back, so it names the tally appended next.
        it = tallyIndex_.emplace(key_, calls.size()).first;
        calls.push_back({std::string(salesId), std::string(callType), 0});
    }
    ++calls[it->second].calls;
}

void HotelCallFacts::addSalesPerson(const std::string& salesId, const std::string& first, const std::string& last) {
    salesPersonNames.try_emplace(salesId, core::trimmed(first) + " " + core::trimmed(last));
}

}  // namespace reports::calls
