#include "reports/tools/sql_text_outcome.h"

#include "platform/sql/errors.h"
#include "platform/sql/statement_text.h"

namespace reports::tools {

namespace {

// "BOS01", "BOS01 and CHI01", "BOS01, BOS02 and CHI01".
std::string hotelsNamed(const std::vector<std::string>& codes) {
    std::string out = codes.size() == 1 ? "hotel " : "hotels ";
    for (size_t i = 0; i < codes.size(); ++i) out += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + codes[i];
    return out;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

TextFailure textFailure(const std::string& text, const std::exception& cause) {
    TextFailure failure;
    try {
        failure.statements = static_cast<int>(sql::parseRequestText(text).statements.size());
    } catch (const sql::SqlError&) {
    }
    const auto* refused = dynamic_cast<const sql::SqlError*>(&cause);
    failure.failed = refused ? refused->failedStatement() : 0;
    if (failure.failed > 1) failure.took = Took::Part;
    else if (failure.failed == 0 && failure.statements > 1 && !dynamic_cast<const sql::AccessError*>(&cause))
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

std::string savedText(const TextFailure& failure, const OtherHotels& others) {
    std::string out;
    const int saved = failure.failed - 1;
    if (failure.took == Took::Part)
        out = saved == 1 ? "Statement 1 before it ran there and was saved: do not run it there again."
                         : "Statements 1 to " + std::to_string(saved) +
                               " before it ran there and were saved: do not run them there again.";
    else if (failure.took == Took::Unknown)
        out = "Whether some of its statements were saved there is not known: look at that hotel's tables before "
              "running any of them there again.";
    else if (failure.statements > 1)
        out = "Nothing of the text was changed there.";
    if (!others.whole.empty())
        out += (out.empty() ? "" : " ") + capitalised(hotelsNamed(others.whole)) +
               " took the whole text: do not run it there again.";
    if (!others.none.empty())
        out += (out.empty() ? "" : " ") + capitalised(hotelsNamed(others.none)) + " took none of it.";
    return out;
}

std::string correctionAdvice(const TextFailure& failure) {
    if (failure.took != Took::Part) return "Correct the statement and run it again.";
    const std::string n = std::to_string(failure.failed);
    return "Correct statement " + n + " and run it again there without the statements before it" +
           (failure.failed < failure.statements ? ", with those after it." : ".");
}

}  // namespace reports::tools
