#include "reports/tools/sql_text_outcome.h"

#include "platform/sql/errors.h"
#include "platform/sql/statement_text.h"
#include "reports/tools/hotel_words.h"

namespace reports::tools {

namespace {

// Whether the database refuses the text as a whole before any of it runs: the
// request itself (access, service), or a text it cannot take (BEGIN, an
// unterminated literal), which this program's database refuses as it reads it.
bool refusedWhole(const std::string& text, const std::exception& cause) {
    if (dynamic_cast<const sql::AccessError*>(&cause)) return true;
    try {
        sql::parseRequestText(text);
        return false;
    } catch (const sql::SqlError&) {
        return true;
    }
}

// Which database one not told by what it is may be: one that took the text
// (`what`) through another hotel, where one did, or that of a hotel in `none`,
// which took none of it.
std::string mayBe(bool someTook, const std::vector<std::string>& none, const std::string& what) {
    const std::string took = someTook ? "one that took " + what + (what == "the text" ? " through another hotel" : "") : "";
    if (none.empty()) return took;
    return took + (took.empty() ? "" : " or ") + "that of " + hotelsNamed(none, "or");
}

// Where such a database may be that of hotels that took none of the text:
// the text runs there first, so that its tables then show whether it took it.
std::string firstAt(const std::vector<std::string>& none, const std::string& them) {
    if (none.empty()) return ": ";
    return ": run the text at " + hotelsNamed(none) + " first, in a run without " + them + ", then ";
}

// What the failing hotel's database holds of the text.
std::string hotelOutcome(const TextFailure& failure, const OtherHotels& others) {
    const int saved = failure.failed - 1;
    switch (failure.took) {
        case Took::Part:
            if (saved == 1) return "Statement 1 before it ran there and was saved: do not run it there again.";
            return "Statements 1 " + (saved == 2 ? std::string("and 2") : "to " + std::to_string(saved)) +
                   " before it ran there, and what they changed was saved: do not run them there again.";
        case Took::Unknown:
            return std::string("Whether some of its statements were saved there is not known: look at ") +
                   (others.sharing.empty() ? "that hotel's" : "that database's") +
                   " tables before running any of them there again.";
        case Took::None:
            if (!others.stoppedTookThrough.empty())
                return "It is kept in the database of hotel " + others.stoppedTookThrough + ", which took the whole " +
                       (failure.statements > 1 ? "text." : "statement.");
            if (others.stoppedUnknown)
                return "Nothing of the text ran there, but which database its row reaches cannot be told here, and "
                       "it may be " + mayBe(!others.whole.empty(), others.none, "the text") + firstAt(others.none, "it") +
                       "look at its tables before running the text there.";
            if (failure.statements > 1) return "Nothing of the text was changed there.";
            return failure.sent ? "" : "Nothing was changed there.";
        case Took::Whole: break;
    }
    return {};
}

}  // namespace

TextFailure textFailure(const std::string& text, const std::exception& cause) {
    TextFailure failure;
    failure.statements = static_cast<int>(sql::statementCount(text));
    failure.sent = dynamic_cast<const sql::NotSent*>(&cause) == nullptr;
    const auto* refused = dynamic_cast<const sql::SqlError*>(&cause);
    failure.failed = refused ? refused->failedStatement() : 0;
    if (!failure.sent) return failure;
    // What ran before a failed statement is saved; a SELECT changes nothing (the database's word).
    if (failure.failed > 1) failure.took = refused->changedBefore() ? Took::Part : Took::None;
    else if (failure.failed == 0 && failure.statements > 1 && !refusedWhole(text, cause))
        // Not told which statement failed (an answer lost on its way, a server
        // of an older build): some of the text may have been saved.
        failure.took = Took::Unknown;
    return failure;
}

std::string failedStatementText(const std::string& text, const TextFailure& failure, const std::string& hotel) {
    if (failure.failed == 0) return std::string(failure.statements > 1 ? "Cannot run the text" : "Cannot run the statement") + " at " + hotel;
    return "Cannot run statement " + std::to_string(failure.failed) + " of " + std::to_string(failure.statements) +
           " (\"" + sql::statementStart(sql::writtenStatement(text, failure.failed)) + "\") at " + hotel;
}

std::string outcomeText(const TextFailure& failure, const OtherHotels& others) {
    const auto& sharing = others.sharing;
    const auto& whole = others.whole;
    return sentences(
        {sharing.empty() ? ""
                         : capitalised(hotelsNamed(sharing)) + (sharing.size() == 1 ? " is" : " are") +
                               " kept in the same database.",
         hotelOutcome(failure, others),
         whole.empty() ? ""
                       : capitalised(hotelsNamed(whole)) + " took the whole " +
                             (failure.statements > 1 ? "text" : "statement") + ": untick " +
                             (whole.size() == 1 ? "it" : "them") + " before pressing OK again.",
         others.none.empty() ? "" : capitalised(hotelsNamed(others.none)) + " took none of it.",
         others.unknown.empty()
             ? ""
             : "Which database " + hotelsNamed(others.unknown) + (others.unknown.size() == 1 ? " is" : " are") +
                   " kept in cannot be told here, and it may be " + mayBe(true, others.none, "some of the text") +
                   firstAt(others.none, others.unknown.size() == 1 ? "it" : "them") + "look at " +
                   (others.unknown.size() == 1 ? "its" : "their") + " tables before running any of it there."});
}

std::string nextSteps(const TextFailure& failure, const OtherHotels& others, bool refused) {
    const std::string n = std::to_string(failure.failed);
    if (failure.took == Took::Part) {
        const std::string again = refused ? "Correct statement " + n + " and run it again there"
                                          : "Run statement " + n + " there again";
        const std::string after = failure.failed < failure.statements ? ", with those after it" : "";
        // The hotels the text did not reach take all of it, in a run without this one.
        const std::string elsewhere =
            others.none.empty() ? ""
                                : std::string("; run the whole ") + (refused ? "corrected " : "") + "text at " +
                                      hotelsNamed(others.none) + " in a run of its own";
        return again + " without the statements before it" + after + elsewhere + ".";
    }
    if (!refused) return {};
    if (failure.failed > 0 && failure.statements > 1) return "Correct statement " + n + " and run the text again.";
    return failure.statements > 1 ? "Correct the text and run it again." : "Correct the statement and run it again.";
}

}  // namespace reports::tools
