#include "reports/calls/hotel_call_facts.h"

#include "platform/core/text.h"

namespace reports::calls {

void HotelCallFacts::countCall(const std::string& salesId, const std::string& callType) {
    ++callCount;
    std::string key;
    key.reserve(salesId.size() + 1 + callType.size());
    key += salesId;
    key += '\0';
    key += callType;
    auto [it, added] = tallyIndex_.try_emplace(std::move(key), calls.size());
    if (added) calls.push_back({salesId, callType, 0});
    ++calls[it->second].calls;
}

void HotelCallFacts::addSalesPerson(const std::string& salesId, const std::string& first, const std::string& last) {
    salesPersonNames.try_emplace(salesId, core::trimmed(first) + " " + core::trimmed(last));
}

}  // namespace reports::calls
