// Sales people, code tables, call goals, users and the settings tables.

#include <set>

#include "platform/core/text.h"
#include "tools/sample-data/context.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

// Writes one row per code with only the code and name columns set.
void writeCodeTable(Context& ctx, const char* table, const char* codeColumn, const char* nameColumn,
                    const std::vector<CodeRow>& rows) {
    TableOut out(ctx, table);
    for (const CodeRow& r : rows) {
        out.set(codeColumn, r.code);
        out.set(nameColumn, r.description);
        out.emit();
    }
}

void makePeople(Context& ctx) {
    Rng rng = ctx.rng("people");
    // Four people plus one per 200 accounts, capped at 12; for example, 1000 accounts gives 9.
    const int count = std::min(12, 4 + ctx.scale.accounts / 200);
    std::set<std::string> used;
    // Keeps drawing until count distinct ids exist, discarding any name pair whose id is already
    // taken. The loop can end only if the name lists can form that many distinct ids.
    while (static_cast<int>(ctx.people.size()) < count) {
        SalesPerson p;
        p.first = rng.pick(names::kFirst);
        p.last = rng.pick(names::kLast);
        std::string letters;
        for (char ch : p.last)
            if (std::isalpha(static_cast<unsigned char>(ch))) letters += ch;
        // The id is the first initial plus the first two letters of the last name, upper-cased, so
        // Jane Doe gives JDO. Non-letters such as an apostrophe are dropped before the two letters
        // are taken.
        p.id = core::toUpper(p.first.substr(0, 1) + letters.substr(0, 2));
        if (!used.insert(p.id).second) continue;
        // The first person kept is the director; everyone after is a sales manager.
        p.title = ctx.people.empty() ? "Director of Sales" : "Sales Manager";
        p.email = core::toLower(p.first + "." + letters) + "@hotel.example";
        ctx.people.push_back(p);
    }
    // Segments are filled here too, so ctx.segments stays empty until this has run.
    for (const CodeRow& s : segmentRows())
        ctx.segments.push_back({s.code, s.description,
                                s.extra == "G" ? schema::SegmentType::Group : schema::SegmentType::Transient});
}

void writePeopleAndCodes(Context& ctx) {
    {
        TableOut out(ctx, "MASTPER");
        for (const SalesPerson& p : ctx.people) {
            out.set("SALES_ID", p.id);
            out.set("SFIRST", p.first);
            out.set("SLAST", p.last);
            out.set("TITLE", p.title);
            out.set("EMAIL", p.email);
            out.emit();
        }
    }
    {
        TableOut out(ctx, "MASTSEG");
        // A copy, so the short group segments can be appended without touching the shared list.
        std::vector<CodeRow> rows = segmentRows();
        rows.insert(rows.end(), shortGroupSegments().begin(), shortGroupSegments().end());
        for (const CodeRow& s : rows) {
            out.set("SEGMENT", s.code);
            out.set("SEGNAME", s.description);
            out.set("TYPE", s.extra);
            // Group segments name themselves as preferred segment; the others leave it empty.
            out.set("PREFSEG", s.extra == "G" ? s.code : std::string());
            out.emit();
        }
    }
    {
        TableOut out(ctx, "SALECODE");
        for (const CodeRow& c : callTypes()) {
            out.set("SALE_CODE", c.code);
            out.set("SALE_DESC", c.description);
            out.set("POINTS", c.value);
            out.set("KEY_CODE", c.extra);
            out.emit();
        }
    }
    {
        TableOut out(ctx, "FUNCTYPE");
        for (const CodeRow& f : functionTypes()) {
            out.set("FUNC_ID", f.code);
            out.set("FUNC_NAME", f.description);
            out.set("PRICE", f.value);
            out.emit();
        }
    }
    writeCodeTable(ctx, "TRACCODE", "TR_CODE", "TR_DESC", traceCodes());
    writeCodeTable(ctx, "LOSTCODE", "LOST_CODE", "LOST_DESC", lostCodes());
    writeCodeTable(ctx, "ORIGIN", "ORIGIN", "ORIGIN_NA", origins());
    writeCodeTable(ctx, "SUBSEG", "SUB_SEG", "SUB_NAME", subSegments());
    writeCodeTable(ctx, "PARENT", "PARENT_ID", "PARENT_NAM", parents());
}

// Goals per hotel, sales person and a few call types. Among them: a goal
// without its description, one for a call type missing from SALECODE and
// one whose code differs from SALECODE's only in letter case.
void writeCallGoals(Context& ctx) {
    Rng rng = ctx.rng("callgoal");
    TableOut out(ctx, "CALLGOAL");
    const auto& types = callTypes();
    for (const Hotel& h : ctx.hotels) {
        for (size_t p = 0; p < ctx.people.size(); ++p) {
            // Five call types per person, starting at the person's own offset. With nine types,
            // person 0 gets types 0..4 and person 1 gets types 1..5.
            for (size_t t = 0; t < 5; ++t) {
                const CodeRow& type = types[(p + t) % types.size()];
                const int goal = rng.between(4, 40);
                out.set("SALES_ID", ctx.people[p].id);
                out.set("HOT_CODE", h.info.code);
                out.set("SALE_CODE", type.code);
                // Only the second person's first goal has its description left empty.
                out.set("SALE_DESC", p == 1 && t == 0 ? std::string() : type.description);
                out.set("GOAL", static_cast<double>(goal));
                // POINTS is the goal times the type's points; for example, 10 appointments at 3
                // points gives 30.
                out.set("POINTS", goal * type.value);
                out.emit();
            }
        }
        // These two extra rows are written once per hotel, after the regular goals, for the first
        // sales person.
        out.set("SALES_ID", ctx.people[0].id);
        out.set("HOT_CODE", h.info.code);
        out.set("SALE_CODE", "XYZ");
        out.set("GOAL", 2.0);
        out.set("POINTS", 2.0);
        out.emit();
        out.set("SALES_ID", ctx.people[0].id);
        out.set("HOT_CODE", h.info.code);
        // Lower-case "app" alongside the listed APP; 9 points is 3 goals times APP's 3 points.
        out.set("SALE_CODE", "app");
        out.set("SALE_DESC", "Appointment");
        out.set("GOAL", 3.0);
        out.set("POINTS", 9.0);
        out.emit();
    }
}

void setRights(TableOut& out, bool on) {
    // Sets every boolean column of USERS to on, except ADMIN and the two view restrictions, which
    // writeUsers sets itself.
    for (const schema::Column& c : schema::table("USERS").columns)
        if (c.type == ds::FieldType::Boolean && c.name != "ADMIN" && c.name != "VIEWONLY_USER" &&
            c.name != "VIEW_THEIR_DATA_ONLY")
            out.set(c.name, on);
}

// The administrator and the ordinary user of the demo log in as ADMIN/ADMIN
// and USER/USER; each sales person has a log-in stored in lower case. Some
// databases also hold the help desk's "Support" log-in and a user who has not
// logged in for four months.
void writeUsers(Context& ctx) {
    struct U {
        std::string sid, logon, password, first, last;
        bool admin;
    };
    std::vector<U> users = {{"ADM", "ADMIN", "ADMIN", "Demo", "Administrator", true},
                            {ctx.people[0].id, "USER", "USER", ctx.people[0].first, ctx.people[0].last, false}};
    for (size_t i = 1; i < ctx.people.size(); ++i)
        users.push_back({ctx.people[i].id, core::toLower(ctx.people[i].id), core::toLower(ctx.people[i].first),
                         ctx.people[i].first, ctx.people[i].last, false});
    // Entries before this index are the regular users; the two help-desk entries follow it.
    const size_t regular = users.size();
    if (ctx.db.helpDeskUsers) {
        users.push_back({"SUP", "SUPPORT", "SUPPORT", "Support", "Help Desk", false});
        users.push_back({"WST", "wstone", "walter", "Walter", "Stone", false});
    }
    {
    // The block ends the USERS writer before the USERLOG writer is created.
    TableOut out(ctx, "USERS");
    for (const U& u : users) {
        out.set("SID", u.sid);
        out.set("USERLOGON", u.logon);
        out.set("PASSWORD", u.password);
        out.set("FIRSTNAME", u.first);
        out.set("LASTNAME", u.last);
        out.set("NAME", u.last + ", " + u.first);
        out.set("PWDATE", ctx.day(-30));
        out.set("ADMIN", u.admin);
        out.set("DEFAULT_HOTEL", ctx.hotels[0].info.code);
        out.set("GROUP_TYPE_DEFAULT", "B");
        out.set("VIEWONLY_USER", false);
        out.set("VIEW_THEIR_DATA_ONLY", false);
        setRights(out, true);
        // Set after setRights, so this is the last value given for USERACCESS.
        out.set("USERACCESS", u.admin);
        out.emit();
    }
    }
    TableOut log(ctx, "USERLOG");
    for (size_t i = 0; i < users.size(); ++i) {
        // Only the entry at regular + 1, the second help-desk user, is moved 120 days back.
        // Without help-desk users no index matches.
        const int away = i == regular + 1 ? 120 : 0;
        for (int k = 0; k < 3; ++k) {
            log.set("USERNAME", users[i].last + ", " + users[i].first);
            // Three log-ins per user, a week apart, with the i-th user starting i days ago; user
            // 2, for example, logs in 2, 9 and 16 days ago.
            log.set("INDATE", ctx.day(-static_cast<int>(i) - 7 * k - away));
            // The oldest of each user's three log-ins records an older program version.
            log.set("PROGVERSION", k == 2 ? "3.18" : "3.20");
            log.emit();
        }
    }
}

void writeSettings(Context& ctx) {
    {
        TableOut out(ctx, "LOCINFO");
        // More than one hotel selects the schema's kLocTypeKob code; a single hotel gets HOTEL.
        out.set("LOC_TYPE", ctx.hotels.size() > 1 ? std::string(schema::codes::kLocTypeKob) : std::string("HOTEL"));
        out.set("OWNER", "Harbor Hospitality LLC");
        out.set("REGIONAL", "Karen Walker");
        out.set("REVMGR", "Paul Young");
        out.set("VP", "Ruth Nelson");
        out.emit();
    }
    {
        TableOut out(ctx, "SYSTEM");
        out.set("MISC2", ctx.db.misc2);
        out.set("EXCLUDECON", ctx.db.excludeCon);
        out.emit();
    }
    // Both hotel tables receive the same rows.
    for (const char* table : {"HOTELS2", "HOTELS"}) {
        TableOut out(ctx, table);
        for (const Hotel& h : ctx.hotels) {
            out.set("LOCCODE", h.info.code);
            out.set("REGION", std::to_string(h.info.region));
            out.set("LOCNAME", h.info.name);
            out.set("DATAPATH", std::string());
            out.set("MISC", std::string());
            out.set("MISC2", "Harbor Hospitality");
            out.set("DISTRICT", "1");
            out.set("BRAND", h.info.brand);
            // The first hotel gets order 01, and all the others share 02.
            out.set("ORDER", h.number == 0 ? "01" : "02");
            out.emit();
        }
    }
}

// Tables only the GUID key fill touches: a row with a key and a row without.
void writeKeyOnlyTables(Context& ctx) {
    { TableOut documents(ctx, "DOCUMENTS"); }
    for (const schema::Table& t : schema::tables()) {
        // A table counts as key-only when it has exactly two columns, AUTOID and SGUID.
        const bool keyOnly = t.columns.size() == 2 && t.column("AUTOID") && t.column("SGUID");
        if (!keyOnly) continue;
        TableOut out(ctx, t.name);
        // The first row is emitted with nothing set here; the second sets SGUID explicitly to
        // empty text.
        out.emit();
        out.set("SGUID", std::string());
        out.emit();
    }
}

}  // namespace

// Order matters. makePeople fills ctx.people and ctx.segments, which later writers index, such as
// people[0] in writeCallGoals and writeUsers. writeUsers and writeSettings also read ctx.hotels.
void writeReferenceTables(Context& ctx) {
    makePeople(ctx);
    writePeopleAndCodes(ctx);
    writeCallGoals(ctx);
    writeUsers(ctx);
    writeSettings(ctx);
    writeKeyOnlyTables(ctx);
}

}  // namespace sample
