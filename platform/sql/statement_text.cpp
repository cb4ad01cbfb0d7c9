/*
 * Reads a request text into rewritten statements. An optional "#T n" time-out prefix is taken off
 * first. The rest is cut into tokens whose texts, joined, give back the input, and split at every
 * ';'. Each statement's tokens go to a Rewriter, which refuses some statements outright and then
 * records edits by token index: TOP n becomes LIMIT n, SELECT INTO becomes CREATE TEMP TABLE AS,
 * and DDL names get their "t_" schema. It also collects the tables the statement names. The public
 * helpers turn an SqlError into 0 or an empty string instead of throwing.
 */
#include "platform/sql/statement_text.h"

#include <cctype>
#include <map>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/field_types.h"

namespace sql {
namespace {

// text views the string given to tokenize, so it lives only as long as that string. depth counts
// the open '(' around the token; both '(' and ')' carry the depth outside them, so in "a(b)" a,
// '(' and ')' stand at 0 and b at 1.
struct Token {
    enum Kind { Space, Word, QuotedId, String, Number, Temp, Punct } kind;
    std::string_view text;
    int depth = 0;  // parenthesis depth the token stands at
};

// The characters of a table name that can be a file.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
// The engine's characters of names and parameter names: also every byte of a
// character outside ASCII, so "$éa(x)" is one parameter to it, as here.
bool idChar(char c) { return wordChar(c) || static_cast<unsigned char>(c) >= 0x80; }
// A name starts with a letter, '_' or a byte at or above 0x80, never with a digit or '$'.
bool wordStart(char c) { return idChar(c) && c != '$' && !std::isdigit(static_cast<unsigned char>(c)); }

// The message carries the whole text being read, not just the offending token.
[[noreturn]] void refuse(const std::string& why, std::string_view text) {
    throw SqlError(why, std::string(text));
}

// Each branch advances i past at least one character and pushes exactly the characters it passed,
// so the tokens cover s with no gaps; render depends on this. Unbalanced ')' can drive depth below
// zero.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    int depth = 0;
    // Pushes s[from, i), so it is called only after i has moved past the token.
    auto push = [&](Token::Kind k, size_t from) {
        out.push_back(Token{k, s.substr(from, i - from), depth});
    };
    while (i < s.size()) {
        size_t from = i;
        char c = s[i];
        if (c == '\0') {
            // The engine ends the text there: what follows would not run.
            refuse("A statement text may not hold a NUL character", s);
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            push(Token::Space, from);
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
            // The comment stops before its '\n', which then becomes a Space token of its own.
            push(Token::Space, from);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) refuse("Unterminated comment", s);
            i = end + 2;
            push(Token::Space, from);
        } else if (c == '[') {
            // The engine's other quoting of names: [name] (nothing escaped) and `name`.
            const size_t end = s.find(']', i + 1);
            if (end == std::string_view::npos) refuse("Unterminated quoted name", s);
            i = end + 1;
            push(Token::QuotedId, from);
        } else if ((c == '$' || c == '@' || c == ':') && i + 1 < s.size() && idChar(s[i + 1])) {
            // A parameter, which the engine reads on through "(...)" whatever it holds.
            ++i;
            // A name runs through id characters and through "::" pairs; a single ':' ends it, so
            // "$a::b" is one token but "@x:y" is two parameters.
            while (i < s.size() && (idChar(s[i]) || (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':')))
                i += s[i] == ':' ? 2 : 1;
            if (i < s.size() && s[i] == '(') {
                while (i < s.size() && s[i] != ')' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
                // A blank or the end of text before the ')' is refused, e.g. "$p(a b)".
                if (i >= s.size() || s[i] != ')') refuse("Malformed parameter", s);
                ++i;
            }
            // Parameters are kept as Number tokens, so they may stand where a literal number is
            // expected, as in "TOP @n".
            push(Token::Number, from);
        } else if (c == '\'' || c == '"' || c == '`') {
            ++i;
            for (;;) {
                if (i >= s.size())
                    refuse(c == '\'' ? "Unterminated string literal" : "Unterminated quoted name", s);
                if (s[i] == c) {
                    // A doubled quote character is an escaped one and does not end the token.
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == '\'' ? Token::String : Token::QuotedId, from);
        } else if (c == '#') {
            while (i < s.size() && s[i] == '#') ++i;
            while (i < s.size() && wordChar(s[i])) ++i;
            push(Token::Temp, from);
        } else if (wordStart(c)) {
            while (i < s.size() && idChar(s[i])) ++i;
            push(Token::Word, from);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            push(Token::Number, from);
        } else {
            ++i;
            // ')' is decremented before it is pushed and '(' is incremented after, so both
            // parentheses stand at the outer depth.
            if (c == ')') --depth;
            push(Token::Punct, from);
            if (c == '(') ++depth;
        }
    }
    return out;
}

bool isWord(const Token& t, std::string_view w) { return t.kind == Token::Word && core::equalsNoCase(t.text, w); }
bool isPunct(const Token& t, char c) { return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c; }
bool isName(const Token& t) { return t.kind == Token::Word || t.kind == Token::QuotedId; }

// Text quoted with [] is returned as is. Text in "" or `` has each doubled quote collapsed, so
// `"a""b"` gives a"b.
std::string nameOf(const Token& t) {
    if (t.kind != Token::QuotedId) return std::string(t.text);
    const char quote = t.text.front();
    if (quote == '[') return std::string(t.text.substr(1, t.text.size() - 2));
    std::string out;
    for (size_t i = 1; i + 1 < t.text.size(); ++i) {
        out.push_back(t.text[i]);
        if (t.text[i] == quote) ++i;
    }
    return out;
}

// Words that end a FROM list at its own depth.
bool endsFromList(const Token& t) {
    // Compared without case, and only against tokens at the FROM list's own depth.
    static const char* kWords[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "LIMIT",
                                   "WINDOW", "ON", "USING", "SET", "VALUES", "RETURNING", "SELECT"};
    for (const char* w : kWords)
        if (isWord(t, w)) return true;
    return false;
}

// One statement's tokens (spaces included) with the edits made to them.
class Rewriter {
public:
    // sig_ lists the positions of the non-space tokens; tok(k) is the k-th of them, while edits
    // are keyed by the position in toks_.
    Rewriter(std::string_view whole, std::vector<Token> tokens) : whole_(whole), toks_(std::move(tokens)) {
        for (size_t i = 0; i < toks_.size(); ++i)
            if (toks_[i].kind != Token::Space) sig_.push_back(i);
    }

    StatementText run() {
        StatementText st;
        // A statement of only blanks or comments yields a default StatementText.
        if (sig_.empty()) return st;
        const Token& first = tok(0);
        // Only the statement's first word is checked, so these words further in are not refused
        // here.
        for (const char* w : {"ATTACH", "DETACH", "PRAGMA", "VACUUM"})
            if (isWord(first, w)) refuse(std::string(w) + " is not allowed", whole_);
        // A text's own transaction would take its tables in the text's order,
        // outside the order every post takes them in (post_protocol.h).
        for (const char* w : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"})
            if (isWord(first, w))
                refuse(std::string(w) +
                           " is not allowed: the database begins and ends the transactions of a text's "
                           "statements itself, so that no change to several tables is read half saved, and saves "
                           "each statement as it ends. Send the statements without BEGIN, COMMIT, END, ROLLBACK, "
                           "SAVEPOINT or RELEASE.",
                       whole_);
        // A trigger's body holds statements of its own, which the text would
        // run where no one waits for the tables they write.
        size_t made = 1;
        // Skips TEMP or TEMPORARY, so "CREATE TEMP TRIGGER" is caught as well.
        if (has(made) && (isWord(tok(made), "TEMP") || isWord(tok(made), "TEMPORARY"))) ++made;
        if (isWord(first, "CREATE") && has(made) && isWord(tok(made), "TRIGGER"))
            refuse("Triggers cannot be made here: a statement text may not create a trigger (CREATE TRIGGER), in a "
                   "table or a temporary one. Send the text without it.",
                   whole_);
        // A table is the file of its name: renamed inside it, it would be found no more.
        if (isWord(first, "ALTER") && has(4) && isWord(tok(1), "TABLE") && isWord(tok(3), "RENAME") &&
            isWord(tok(4), "TO"))
            refuse("A table cannot be renamed here (ALTER TABLE ... RENAME TO): each table is kept under its own "
                   "name. Make the new table, copy its rows, then drop the old one.",
                   whole_);
        // Each pass records edits without changing toks_. tablePositions runs after selectInto and
        // ddl because it reads intoAt_, st.kind and st.target. render comes last and applies
        // everything.
        dateLiterals();
        tempNames(st);
        top();
        selectInto();
        ddl(st);
        tablePositions(st);
        st.sql = render();
        return st;
    }

private:
    const Token& tok(size_t k) const { return toks_[sig_[k]]; }
    bool has(size_t k) const { return k < sig_.size(); }

    // A later replace of the same token overwrites an earlier one; an empty text drops the token
    // from the output.
    void replace(size_t k, std::string text) { replaced_[sig_[k]] = std::move(text); }

    // DATE 'yyyy-mm-dd', TIMESTAMP '...', TIME '...': the stored forms are texts.
    void dateLiterals() {
        // Only a DATE, TIMESTAMP or TIME word directly before a string literal is affected. A word
        // that follows AS is left alone.
        for (size_t k = 0; k + 1 < sig_.size(); ++k) {
            const Token& w = tok(k);
            const Token& lit = tok(k + 1);
            if (lit.kind != Token::String) continue;
            if (k > 0 && isWord(tok(k - 1), "AS")) continue;
            std::string_view body = lit.text.substr(1, lit.text.size() - 2);
            if (isWord(w, "DATE")) {
                // body is the text between the quotes, not unescaped; it must be exactly ten
                // characters and parse, so DATE 'x' is refused. TIME literals are not checked.
                if (body.size() != 10 || core::parseIsoDate(body).isNull())
                    refuse("Invalid date literal " + std::string(lit.text), whole_);
            } else if (isWord(w, "TIMESTAMP")) {
                if (core::parseIsoDateTime(body).isNull())
                    refuse("Invalid timestamp literal " + std::string(lit.text), whole_);
            } else if (!isWord(w, "TIME")) {
                continue;
            }
            // Only the keyword is dropped; the literal stays as a plain text, and the blank before
            // it is kept.
            replace(k, "");
        }
    }

    // #name and ##name are temporary tables; "#fields" is the field catalogue.
    void tempNames(StatementText& st) {
        for (size_t k = 0; k < sig_.size(); ++k) {
            const Token& t = tok(k);
            if (t.kind != Token::Temp) continue;
            // A '#' with no name after it, such as "#" or "##", is refused.
            if (t.text.find_first_not_of('#') == std::string_view::npos) refuse("Misplaced '#'", whole_);
            if (core::equalsNoCase(t.text, "#fields")) st.usesFieldCatalogue = true;
            // The whole token, '#' signs included, is quoted as a name.
            replace(k, quoteIdentifier(t.text));
        }
    }

    // SELECT [DISTINCT|ALL] TOP n ... -> SELECT ... LIMIT n, at the end of that SELECT.
    void top() {
        for (size_t k = 0; k < sig_.size(); ++k) {
            if (!isWord(tok(k), "SELECT")) continue;
            size_t t = k + 1;
            if (has(t) && (isWord(tok(t), "DISTINCT") || isWord(tok(t), "ALL"))) ++t;
            // DISTINCT or ALL may stand before TOP; a TOP without a number after it is left
            // unchanged.
            if (!has(t + 1) || !isWord(tok(t), "TOP") || tok(t + 1).kind != Token::Number) continue;
            int depth = tok(k).depth;
            std::string limit = " LIMIT " + std::string(tok(t + 1).text) + " ";
            replace(t, "");
            replace(t + 1, "");
            size_t end = t + 2;
            while (has(end) && !(isPunct(tok(end), ')') && tok(end).depth < depth)) ++end;
            if (has(end))
                insertBefore_[sig_[end]] += limit;
            else
                append_ += limit;
        }
    }

    // SELECT cols INTO name FROM ... -> CREATE TEMP TABLE name AS SELECT cols FROM ...
    void selectInto() {
        // Applies only when the statement starts with SELECT, and only to the first INTO at depth
        // 0 that comes before any FROM.
        if (!isWord(tok(0), "SELECT")) return;
        for (size_t k = 1; k + 1 < sig_.size(); ++k) {
            const Token& t = tok(k);
            if (t.depth != 0) continue;
            if (isWord(t, "FROM")) return;
            if (!isWord(t, "INTO")) continue;
            const Token& target = tok(k + 1);
            if (!isName(target) && target.kind != Token::Temp) refuse("Expected a table name after INTO", whole_);
            std::string name = target.kind == Token::Temp ? quoteIdentifier(target.text)
                                                          : quoteIdentifier(nameOf(target));
            replace(k, "");
            replace(k + 1, "");
            prefix_ = "CREATE TEMP TABLE " + name + " AS ";
            // Kept so tablePositions does not count the new table as one being read.
            intoAt_ = k;
            return;
        }
    }

    // Places the schema of `table` in front of token k ("t_x".name).
    void qualify(size_t k, const std::string& table) {
        // For table "Orders" this inserts the quoted name t_orders and a '.' before the token.
        insertBefore_[sig_[k]] += schemaFor(table) + ".";
    }

    void ddl(StatementText& st) {
        size_t k = 0;
        bool create = isWord(tok(0), "CREATE"), drop = isWord(tok(0), "DROP");
        if (!create && !drop) return;
        ++k;
        if (create && has(k) && isWord(tok(k), "UNIQUE")) ++k;
        bool table = has(k) && isWord(tok(k), "TABLE");
        bool index = has(k) && isWord(tok(k), "INDEX");
        if (!table && !index) return;
        ++k;
        // Only IF itself is checked: a drop skips two words (IF EXISTS) and a create skips three
        // (IF NOT EXISTS).
        if (has(k + 1) && isWord(tok(k), "IF")) {
            st.ifExists = drop;
            st.ifNotExists = create;
            k += drop ? 2 : 3;  // IF EXISTS / IF NOT EXISTS
        }
        // A temporary table (#name, ##name) is the engine's alone: made or dropped as written.
        if (table && has(k) && tok(k).kind == Token::Temp) {
            if (create) columnTypes(k + 1);
            return;
        }
        if (!has(k) || !isName(tok(k))) refuse("Expected a name", whole_);
        std::string name = nameOf(tok(k));
        if (table && has(k + 1) && isPunct(tok(k + 1), '.')) refuse("A table name cannot name a schema", whole_);
        if (table) {
            // The check runs on the unquoted name, so "[my table]" is refused for its blank.
            if (!isValidTableName(name)) refuse("Invalid table name '" + name + "'", whole_);
            st.kind = create ? StatementText::Kind::CreateTable : StatementText::Kind::DropTable;
            st.target = name;
            if (create) {
                // CREATE TABLE places the table's own schema before its name; DROP TABLE only
                // records its kind and target, and the text is left as written.
                qualify(k, name);
                columnTypes(k + 1);
            }
            return;
        }
        if (drop) {
            st.kind = StatementText::Kind::DropIndex;
            // "DROP INDEX tbl.idx" renders as the table's schema followed by ".idx", and the table
            // becomes the target. A bare index name leaves the target empty.
            if (has(k + 2) && isPunct(tok(k + 1), '.') && isName(tok(k + 2))) {
                st.target = name;
                st.indexName = nameOf(tok(k + 2));
                replace(k, "");
                replace(k + 1, schemaFor(name) + ".");
            } else {
                st.indexName = name;
            }
            return;
        }
        st.kind = StatementText::Kind::CreateIndex;
        if (!has(k + 2) || !isWord(tok(k + 1), "ON") || !isName(tok(k + 2)))
            refuse("Expected ON and a table name", whole_);
        st.target = nameOf(tok(k + 2));
        // The schema goes before the index name, not before the table after ON.
        qualify(k, st.target);
    }

    // Column types of CREATE TABLE that the engine spells otherwise.
    void columnTypes(size_t from) {
        // A type is the word right after a column name, and that name comes after the '(' at depth
        // 0 or after a ',' at depth 1. In "(id AUTOINC, note MEMO)" both types are rewritten;
        // commas inside nested parentheses are ignored.
        for (size_t k = from; k + 1 < sig_.size(); ++k) {
            const Token& t = tok(k);
            bool opens = isPunct(t, '(') && t.depth == 0;
            bool separates = isPunct(t, ',') && t.depth == 1;
            if (!opens && !separates) continue;
            if (!has(k + 2) || !isName(tok(k + 1)) || tok(k + 2).kind != Token::Word) continue;
            if (isWord(tok(k + 2), "AUTOINC")) replace(k + 2, "INTEGER PRIMARY KEY AUTOINCREMENT");
            else if (isWord(tok(k + 2), "MEMO")) replace(k + 2, "TEXT");
        }
    }

    // Collects the names that follow FROM, the commas of a FROM list, JOIN, TABLE, UPDATE [OR x],
    // INTO (other than the SELECT INTO target), a leading ANALYZE, and ON in CREATE INDEX. Names
    // with a '.' after them and #temp tokens are not collected.
    void tablePositions(StatementText& st) {
        auto add = [&](size_t k) {
            if (!has(k) || !isName(tok(k))) return;
            if (has(k + 1) && isPunct(tok(k + 1), '.')) return;  // schema-qualified
            std::string name = nameOf(tok(k));
            for (const auto& t : st.tables)
                if (core::equalsNoCase(t, name)) return;
            st.tables.push_back(std::move(name));
        };
        // Works as a stack. In "FROM a, (SELECT 1 FROM b), c WHERE" a is added first. The inner
        // FROM opens depth 1 and adds b, the ')' at depth 0 closes it, c follows the outer comma,
        // and WHERE ends the list.
        std::vector<int> fromDepths;  // depths at which a FROM list is open
        for (size_t k = 0; k < sig_.size(); ++k) {
            const Token& t = tok(k);
            while (!fromDepths.empty() && t.depth < fromDepths.back()) fromDepths.pop_back();
            bool inFrom = !fromDepths.empty() && fromDepths.back() == t.depth;
            if (inFrom && endsFromList(t)) {
                fromDepths.pop_back();
                inFrom = false;
            }
            if (isWord(t, "FROM")) {
                fromDepths.push_back(t.depth);
                add(k + 1);
            } else if (inFrom && isPunct(t, ',')) {
                add(k + 1);
            } else if (isWord(t, "UPDATE")) {
                // UPDATE OR REPLACE T2 …
                add(has(k + 2) && isWord(tok(k + 1), "OR") ? k + 3 : k + 1);
            } else if (isWord(t, "JOIN") || isWord(t, "TABLE") || (k == 0 && isWord(t, "ANALYZE"))) {
                add(k + 1);
            } else if (isWord(t, "INTO") && k != intoAt_) {
                add(k + 1);
            } else if (isWord(t, "ON") && st.kind == StatementText::Kind::CreateIndex) {
                add(k + 1);
            }
        }
        // The target is placed first, and the loop below keeps the first of any names that are
        // equal without case, so the target always leads.
        if (!st.target.empty()) st.tables.insert(st.tables.begin(), st.target);
        // keep each name once
        for (size_t i = 0; i < st.tables.size(); ++i)
            for (size_t j = i + 1; j < st.tables.size();)
                if (core::equalsNoCase(st.tables[i], st.tables[j]))
                    st.tables.erase(st.tables.begin() + static_cast<std::ptrdiff_t>(j));
                else
                    ++j;
    }

    // Each token gets its insertions before it, then either its replacement or its own text;
    // prefix_ goes first and append_ last.
    std::string render() const {
        std::string out = prefix_;
        for (size_t i = 0; i < toks_.size(); ++i) {
            if (auto ins = insertBefore_.find(i); ins != insertBefore_.end()) out += ins->second;
            if (auto r = replaced_.find(i); r != replaced_.end()) {
                out += r->second;
            } else if (toks_[i].kind == Token::Space) {
                // The engine takes no vertical tab for a blank, as the splitter does.
                for (const char c : toks_[i].text) out.push_back(c == '\v' ? ' ' : c);
            } else {
                out += toks_[i].text;
            }
        }
        return out + append_;
    }

    // The request body after the time-out prefix, quoted in every refusal rather than just this
    // statement.
    std::string_view whole_;
    std::vector<Token> toks_;
    std::vector<size_t> sig_;
    std::map<size_t, std::string> replaced_;
    std::map<size_t, std::string> insertBefore_;
    std::string prefix_, append_;
    // SIZE_MAX means no SELECT INTO was found.
    size_t intoAt_ = SIZE_MAX;
};

// "#T nnnnn " at the start (after blanks): the time-out in milliseconds.
std::string_view takeTimeout(std::string_view text, int& timeoutMs) {
    // For "  #T 5000 SELECT 1" this sets timeoutMs to 5000 and returns " SELECT 1". With no prefix
    // the text comes back unchanged and timeoutMs is not touched. "#Tx" is not a prefix; "#T x"
    // and "#T 5x" are refused.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 2 >= text.size() || text[i] != '#' || (text[i + 1] != 'T' && text[i + 1] != 't') ||
        !std::isspace(static_cast<unsigned char>(text[i + 2])))
        return text;
    size_t j = i + 2;
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    size_t digits = j;
    int64_t ms = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
        // Clamping at each step keeps ms*10 within int64 and caps the value at INT32_MAX for the
        // int cast.
        ms = std::min<int64_t>(ms * 10 + (text[j] - '0'), INT32_MAX);
        ++j;
    }
    if (j == digits || (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))))
        refuse("Invalid time-out prefix", text);
    timeoutMs = static_cast<int>(ms);
    return text.substr(j);
}

}  // namespace

// 0 covers both no prefix and a malformed one.
int statementTimeoutMs(std::string_view text) {
    int ms = 0;
    try {
        takeTimeout(text, ms);
    } catch (const SqlError&) {
        return 0;
    }
    return ms;
}

// "Orders" gives t_orders, so names that differ only in case share one schema.
std::string schemaNameFor(std::string_view table) { return "t_" + core::toLower(table); }

std::string schemaFor(std::string_view table) { return quoteIdentifier(schemaNameFor(table)); }

// 1 to 128 characters, each a letter, digit, '_' or '$'.
bool isValidTableName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!wordChar(c)) return false;
    return true;
}

// number is 1-based. The result is the statement as written in the original text, before
// rewriting, with the blanks and comments around it left out. It is empty when the number is out
// of range or the text is refused.
std::string writtenStatement(std::string_view text, int number) {
    try {
        const RequestText req = parseRequestText(text);
        if (number <= 0 || static_cast<size_t>(number) > req.statements.size()) return {};
        const StatementText& st = req.statements[static_cast<size_t>(number) - 1];
        return std::string(text.substr(st.writtenFrom, st.writtenTo - st.writtenFrom));
    } catch (const SqlError&) {
        return {};
    }
}

// Counts runs of non-space tokens between ';' without rewriting, so statements the Rewriter would
// refuse still count. For "SELECT 1;; ;SELECT 2" the result is 2; an error in the tokens gives 0.
size_t statementCount(std::string_view text) {
    try {
        int timeoutMs = 0;
        size_t count = 0;
        bool inStatement = false;
        for (const Token& t : tokenize(takeTimeout(text, timeoutMs))) {
            if (isPunct(t, ';')) {
                inStatement = false;
            } else if (t.kind != Token::Space && !inStatement) {
                inStatement = true;
                ++count;
            }
        }
        return count;
    } catch (const SqlError&) {
        return 0;
    }
}

RequestText parseRequestText(std::string_view text) {
    RequestText req;
    std::string_view body = takeTimeout(text, req.timeoutMs);
    std::vector<Token> all = tokenize(body);
    std::vector<Token> current;
    auto flush = [&] {
        const Token* first = nullptr;
        const Token* last = nullptr;
        for (const auto& t : current)
            if (t.kind != Token::Space) {
                if (!first) first = &t;
                last = &t;
            }
        if (first) {
            // The offsets are measured from text, not body, which works because body is a view
            // into text; they include the prefix's length.
            const size_t from = static_cast<size_t>(first->text.data() - text.data());
            const size_t to = static_cast<size_t>(last->text.data() + last->text.size() - text.data());
            // A run of only blanks between two ';' is skipped, so it adds no statement.
            req.statements.push_back(Rewriter(body, std::move(current)).run());
            req.statements.back().writtenFrom = from;
            req.statements.back().writtenTo = to;
        }
        current.clear();
    };
    // The engine ends a statement at any ';' it reads (one inside parentheses
    // fails there), so the text is split at each.
    for (auto& t : all) {
        if (isPunct(t, ';')) {
            flush();
            continue;
        }
        current.push_back(t);
    }
    flush();
    return req;
}

}  // namespace sql
