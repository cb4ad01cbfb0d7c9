// Accounts with their contacts, sales calls, traces and the ACCOUNT table
// itself (written last, with the statistics the other tables give it).

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/text.h"
#include "tools/sample-data/context.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

// Zero-padded to `width`, e.g. digits(42, 6) gives "000042"; a value with more digits than that is
// not cut.
std::string digits(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Three padded groups in the form "(NNN) NNN-NNNN"; the width of 4 keeps the last group four
// digits even for a small draw, e.g. 42 becomes "0042".
std::string phone(Rng& rng) {
    return "(" + digits(rng.between(201, 989), 3) + ") " + digits(rng.between(200, 999), 3) + "-" +
           digits(rng.below(10000), 4);
}

// i % 37 == 5 hits indices 5, 42, 79 and so on, and i % 53 == 11 hits 11, 64, 117; an index
// matching both takes the O'Brien name, which is tested first.
std::string companyName(Rng& rng, int i) {
    // A few names carry a quote, as real account names do.
    if (i % 37 == 5) return "O'Brien & Sons " + rng.pick(names::kCompanyKind);
    if (i % 53 == 11) return "St. Mary's " + rng.pick(names::kCompanyKind);
    return rng.pick(names::kCompanyStem) + " " + rng.pick(names::kCompanyKind);
}

// Keeps only letters and digits, lowercased, cut to 20 characters; e.g. "St. Mary's Hotel" gives
// "stmaryshotel.example".
std::string domainOf(const std::string& company) {
    std::string d;
    for (char ch : company)
        if (std::isalnum(static_cast<unsigned char>(ch))) d += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return d.substr(0, 20) + ".example";
}

// Call types by how often a sales office makes them.
const CodeRow& callType(Rng& rng) {
    // The weights add up to 100, so a draw below 100 lands in exactly one band; e.g. r = 47 passes
    // 15 and 30, leaving 2, which falls in the third type's band of 5.
    static const int weights[] = {15, 30, 5, 5, 20, 8, 5, 10, 2};  // in callTypes() order
    int r = rng.below(100);
    const auto& types = callTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        if (r < weights[i]) return types[i];
        r -= weights[i];
    }
    // Reached only when callTypes() holds fewer types than the nine weights cover; the draw then
    // falls back to the second type.
    return types[1];
}

}  // namespace

// Builds the accounts in memory only. writeContactsCallsTraces and writeAccounts write them out
// later; the call and trace writers also fill in each account's latest call and next trace.
void planAccounts(Context& ctx) {
    Rng rng = ctx.rng("accounts");
    const auto transient = ctx.segmentCodes(schema::SegmentType::Transient);
    const auto group = ctx.segmentCodes(schema::SegmentType::Group);
    // At least four accounts, so that index 3 (the nameless one) and index 2, which writeAccounts
    // gives an empty key, both exist.
    const int count = std::max(4, ctx.scale.accounts);
    ctx.accounts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Account a;
        a.fileCode = "AC" + digits(i + 1, 6);
        // "1" and then eight digits of the database index times 100000 plus the account's number,
        // so numbers differ across databases; e.g. database 2 and i = 4 give "100200005".
        if (rng.chance(0.85)) a.corpNo = "1" + digits(ctx.db.index * 100000 + i + 1, 8);
        // Only an account with a first number may get a second one, on the same digits prefixed
        // "2".
        if (!a.corpNo.empty() && rng.chance(0.1)) a.corpNo2 = "2" + digits(ctx.db.index * 100000 + i + 1, 8);
        a.name = i == 3 ? std::string() : companyName(rng, i);  // one account without a name
        a.salesId = rng.pick(ctx.people).id;
        a.segment = rng.chance(0.7) ? rng.pick(transient) : rng.pick(group);
        a.addr1 = std::to_string(rng.between(10, 9999)) + " " + rng.pick(names::kStreet);
        // Every account sits in the first hotel's city and state, so ctx.hotels must not be empty.
        a.city = ctx.hotels[0].info.city;
        a.state = ctx.hotels[0].info.state;
        a.zip = digits(rng.between(10000, 99999), 5);
        a.phone = phone(rng);
        a.added = ctx.day(-rng.between(1, 1400));
        // modified falls between added and today: the offset is drawn below the number of days
        // since added plus one.
        a.modified = a.added.addDays(rng.below(ctx.today - a.added + 1));
        const int contacts = rng.between(1, 3);
        for (int k = 0; k < contacts; ++k) {
            Contact c;
            c.first = rng.pick(names::kFirst);
            c.last = rng.pick(names::kLast);
            c.sal = rng.chance(0.5) ? "Mr." : "Ms.";
            c.title = rng.pick(names::kTitle);
            c.phone = phone(rng);
            // About 15% of contacts get no email.
            if (!rng.chance(0.15)) c.email = core::toLower(c.first + "." + c.last) + "@" + domainOf(a.name);
            c.doNotEmail = rng.chance(0.05);
            // A contact is added up to 60 days after its account, but never later than today.
            c.added = std::min(ctx.today, a.added.addDays(rng.below(60)));
            a.contacts.push_back(c);
        }
        ctx.accounts.push_back(std::move(a));
    }
    // Two key accounts under one CORP_NO (a company booked through two offices).
    for (const char* office : {"North", "South"}) {
        Account a;
        a.fileCode = std::string("KA") + office;
        a.corpNo = "3" + digits(ctx.db.index * 100000 + 1, 8);
        a.name = std::string("Atlas Group ") + office;
        a.salesId = ctx.people.front().id;
        a.segment = transient.front();
        a.city = ctx.hotels[0].info.city;
        a.state = ctx.hotels[0].info.state;
        a.added = a.modified = ctx.yearStart(-1);
        ctx.sharedKeyAccounts.push_back(std::move(a));
    }
}

namespace {

// One CONTACTS row per contact, with the account's keys and address repeated on each; each column
// index is looked up once, before the loop.
void writeContacts(Context& ctx) {
    TableOut out(ctx, "CONTACTS");
    const int cFile = out.at("FILE_CODE"), cName = out.at("ACCT_NAME"), cSal = out.at("C_SAL"),
              cFirst = out.at("C_FIRST"), cLast = out.at("C_LAST"), cTitle = out.at("C_TITLE"),
              cPhone = out.at("C_PHONE"), cAddr = out.at("ADDR1"), cCity = out.at("CITY"),
              cState = out.at("STATE"), cZip = out.at("ZIP"), cEmail = out.at("EMAIL"),
              cNo = out.at("DONOTEMAIL"), cSid = out.at("SALES_ID"), cSeg = out.at("SEGMENT"),
              cAdded = out.at("ADDED"), cMod = out.at("MODIFIED");
    for (const Account& a : ctx.accounts) {
        for (const Contact& c : a.contacts) {
            out.set(cFile, a.fileCode);
            out.set(cName, a.name);
            out.set(cSal, c.sal);
            out.set(cFirst, c.first);
            out.set(cLast, c.last);
            out.set(cTitle, c.title);
            out.set(cPhone, c.phone);
            out.set(cAddr, a.addr1);
            out.set(cCity, a.city);
            out.set(cState, a.state);
            out.set(cZip, a.zip);
            out.set(cEmail, c.email);
            out.set(cNo, c.doNotEmail ? "Y" : "N");
            out.set(cSid, a.salesId);
            out.set(cSeg, a.segment);
            out.set(cAdded, c.added);
            out.set(cMod, c.added);
            out.emit();
        }
    }
    // Values an export must quote or cannot hold in code page 1252, and the
    // ways DONOTEMAIL is spelled besides "Y" and "N".
    struct Awkward {
        const char *first, *last, *title, *doNotEmail, *email = nullptr;
    };
    const Awkward awkward[] = {{"Mary", "Smith, Jr.", "Travel Manager", "y"},
                               {"Robert \"Bob\"", "Jones", "Meeting Planner", "YES"},
                               {"Ann", "Lee", "Director\r\nEvents & Meetings", ""},
                               {"Zoë", "Łukasiewicz", "Office Manager", "Y"},
                               {"Minh", "Nguyễn", "東京 Office", "N"},
                               {"Pat", "Gray", "100% Incentive Travel", "N", "   "}};
    int k = 0;
    for (const Awkward& c : awkward) {
        // The awkward rows go to the first accounts in turn, wrapping by the modulo; k is already
        // incremented here, so the generated emails number from 1.
        const Account& a = ctx.accounts[static_cast<size_t>(k++) % ctx.accounts.size()];
        out.set(cFile, a.fileCode);
        out.set(cName, a.name);
        out.set(cFirst, std::string(c.first));
        out.set(cLast, std::string(c.last));
        out.set(cTitle, std::string(c.title));
        out.set(cPhone, a.phone);
        // Only the last entry brings its own email, three spaces; the others get contact1 to
        // contact5 at awkward.example.
        out.set(cEmail, c.email ? std::string(c.email) : "contact" + std::to_string(k) + "@awkward.example");
        out.set(cNo, std::string(c.doNotEmail));
        out.set(cSid, a.salesId);
        out.set(cSeg, a.segment);
        out.set(cAdded, ctx.day(-10));
        out.set(cMod, ctx.day(-10));
        out.emit();
    }
}

// Each call goes to a random account and one of its contacts on a day within the last 730; the
// latest call of each account is kept for the ACCOUNT statistics.
void writeCalls(Context& ctx) {
    Rng rng = ctx.rng("salecall");
    TableOut out(ctx, "SALECALL");
    const int cFile = out.at("FILE_CODE"), cDate = out.at("DATE"), cSid = out.at("SALES_ID"),
              cType = out.at("CALL_TYPE"), cName = out.at("ACCT_NAME"), cFirst = out.at("C_FIRST"),
              cLast = out.at("C_LAST"), cPhone = out.at("C_PHONE"), cAddr = out.at("ADDR1"),
              cCity = out.at("CITY"), cState = out.at("STATE"), cZip = out.at("ZIP"), cMemo = out.at("MEMO"),
              cTrace = out.at("TRACE"), cPosted = out.at("POSTED_ON"), cBest = out.at("U_CODE4"),
              cLead = out.at("LEAD"), cOrigDate = out.at("ORIG_DATE"), cOrigSid = out.at("ORIG_SID"),
              cOrigCode = out.at("ORIG_CODE"), cCodeChg = out.at("CODE_CHG"), cDateChg = out.at("DATE_CHG"),
              cSidChg = out.at("SID_CHG"), cGuid = out.at("SGUID");
    for (int i = 0; i < ctx.scale.calls; ++i) {
        Account& a = ctx.accounts[static_cast<size_t>(rng.below(static_cast<int>(ctx.accounts.size())))];
        const Contact& c = a.contacts[static_cast<size_t>(rng.below(static_cast<int>(a.contacts.size())))];
        const Date day = ctx.day(-rng.below(730));
        // About 85% of calls are made by the account's own salesperson, the rest by anyone.
        const std::string sid = rng.chance(0.85) ? a.salesId : rng.pick(ctx.people).id;
        const CodeRow& type = callType(rng);
        const bool orphan = i == 7;  // a call recorded without an account
        out.set(cFile, orphan ? std::string() : a.fileCode);
        out.set(cDate, day);
        out.set(cSid, sid);
        out.set(cType, type.code);
        out.set(cName, orphan ? std::string() : a.name);
        out.set(cFirst, c.first);
        out.set(cLast, c.last);
        out.set(cPhone, c.phone);
        // The orphan call still carries the account's contact and address; only its FILE_CODE and
        // name are blank.
        out.set(cAddr, a.addr1);
        out.set(cCity, a.city);
        out.set(cState, a.state);
        out.set(cZip, a.zip);
        if (rng.chance(0.05)) out.set(cMemo, "Discussed " + type.description + " with " + c.first + ".\r\nNext step agreed.");
        if (rng.chance(0.2)) out.set(cTrace, day.addDays(rng.between(7, 30)));
        out.set(cPosted, std::min(ctx.today, day.addDays(rng.below(3))));
        out.set(cBest, rng.chance(0.03) ? std::string(schema::codes::kBestCall) : std::string());
        if (rng.chance(0.1)) out.set(cLead, rng.chance(0.5) ? "WEB" : "REF");
        // A single draw below 100 sets at most one change: 0 moves the original date three days
        // back, 1 redraws the original salesperson, 2 sets the original type to "TEL", each with
        // its change date set to the call's day.
        const int change = rng.below(100);
        out.set(cOrigDate, change == 0 ? day.addDays(-3) : day);
        out.set(cOrigSid, change == 1 ? rng.pick(ctx.people).id : sid);
        out.set(cOrigCode, change == 2 ? std::string("TEL") : type.code);
        if (change == 0) out.set(cDateChg, day);
        if (change == 1) out.set(cSidChg, day);
        if (change == 2) out.set(cCodeChg, day);
        // Calls 11 and 12 carry an empty and an all-space SGUID; every other call leaves the
        // column unset.
        if (i == 11) out.set(cGuid, std::string());
        if (i == 12) out.set(cGuid, std::string("   "));
        out.emit();
        // The orphan call credits no account, so it never becomes anyone's last call.
        if (!orphan && (a.lastCall.isNull() || a.lastCall < day)) a.lastCall = day;
    }
}

// Due dates run from 600 days back to 90 ahead. A future trace stays open unless r < 10 cancels
// it; a past one is closed for r < 70, cancelled for 70 to 84 and left open otherwise.
void writeTraces(Context& ctx) {
    Rng rng = ctx.rng("traces");
    const auto& codes = traceCodes();
    TableOut out(ctx, "TRACES");
    for (int i = 0; i < ctx.scale.traces; ++i) {
        Account& a = ctx.accounts[static_cast<size_t>(rng.below(static_cast<int>(ctx.accounts.size())))];
        const Date due = ctx.day(rng.between(-600, 90));
        schema::TraceStatus status = schema::TraceStatus::Open;
        const int r = rng.below(100);
        if (due > ctx.today) {
            if (r < 10) status = schema::TraceStatus::Cancelled;
        } else if (r < 70) {
            status = schema::TraceStatus::Closed;
        } else if (r < 85) {
            status = schema::TraceStatus::Cancelled;
        }
        out.set("FILE_CODE", a.fileCode);
        out.set("ACCT_NAME", a.name);
        // Trace 5 has no salesperson, and trace 6 has the fixed code "ZZZ" instead of one drawn
        // from traceCodes().
        out.set("SALES_ID", i == 5 ? std::string() : a.salesId);
        out.set("TRACE_CODE", i == 6 ? std::string("ZZZ") : rng.pick(codes).code);
        out.set("TRACE_DATE", due);
        out.set("STATUS", std::string(schema::code(status)));
        if (status == schema::TraceStatus::Closed) {
            // Completed within below(6) days of the due date, but never after today.
            out.set("COMP_DATE", std::min(ctx.today, due.addDays(rng.below(6))));
            out.set("COMP_BY", a.salesId);
        }
        out.emit();
        // nextTrace keeps the earliest due date among an account's open traces, future ones
        // included.
        if (status == schema::TraceStatus::Open && (a.nextTrace.isNull() || due < a.nextTrace)) a.nextTrace = due;
    }
}

}  // namespace

// The order matters: writeCalls and writeTraces fill in lastCall and nextTrace, which
// writeAccounts reads afterwards.
void writeContactsCallsTraces(Context& ctx) {
    writeContacts(ctx);
    writeCalls(ctx);
    writeTraces(ctx);
}

namespace {

// The statistics columns the account-statistics rebuild keeps.
void setStatistics(TableOut& out, const Account& a) {
    out.set("LAST_CALL", a.lastCall);
    out.set("NEXT_TRACE", a.nextTrace);
    out.set("LAST_BOOK", a.lastBook);
    out.set("LAST_RMS", a.lastRooms);
    out.set("LAST_REV", a.lastRevenue);
    out.set("YTD_ROOMS", a.ytdRooms);
    out.set("YTD_RMREV", a.ytdRevenue);
    // Average rate rounded to cents, e.g. 10 rooms and 1234.567 of revenue give 123.46; zero rooms
    // give 0 instead of a division by zero.
    out.set("YTD_ADR", a.ytdRooms ? std::round(a.ytdRevenue / a.ytdRooms * 100) / 100 : 0.0);
}

}  // namespace

// Written after the tracking rows, whose latest stay and this year's totals it carries.
void writeAccounts(Context& ctx) {
    // The inner braces end the ACCOUNT writer before the agreement writer is made, so the two
    // tables are never open at the same time.
    Rng rng = ctx.rng("account-rows");
    {
    TableOut out(ctx, "ACCOUNT");
    int i = 0;
    for (const Account& a : ctx.accounts) {
        // front() needs at least one contact per account; planAccounts draws each account's count
        // of contacts from between(1, 3).
        const Contact& c = a.contacts.front();
        out.set("FILE_CODE", a.fileCode);
        out.set("CORP_NO", a.corpNo);
        out.set("CORP_NO2", a.corpNo2);
        out.set("ACCT_NAME", a.name);
        out.set("ADDR1", a.addr1);
        out.set("ADDR2", rng.chance(0.2) ? "Suite " + std::to_string(rng.between(100, 900)) : std::string());
        out.set("CITY", a.city);
        out.set("STATE", a.state);
        out.set("ZIP", a.zip);
        out.set("PHONE", a.phone);
        out.set("FAX", std::string());
        out.set("C_SAL", c.sal);
        out.set("C_FIRST", c.first);
        out.set("C_LAST", c.last);
        out.set("C_TITLE", c.title);
        out.set("C_EXT", rng.chance(0.3) ? std::to_string(rng.between(100, 999)) : std::string());
        out.set("SALES_ID", a.salesId);
        out.set("SEGMENT", a.segment);
        out.set("SUB_SEG", rng.pick(subSegments()).code);
        out.set("SOURCE", rng.chance(0.5) ? "WEB" : "REF");
        out.set("U_CODE1", rng.chance(0.3) ? std::string("VIP") : std::string());
        out.set("WEBSITE", a.name.empty() ? std::string() : "www." + domainOf(a.name));
        out.set("ADDED", i == 9 ? Value() : Value(a.added));  // one account without its date
        out.set("MODIFIED", a.modified);
        out.set("ACCTSTATUS", rng.chance(0.05) ? std::string(schema::codes::kAccountInactive) : std::string("Active"));
        out.set("GENERIC", rng.chance(0.05) ? "Y" : "N");
        out.set("NATIONALACCT", rng.chance(0.1) ? "Y" : "N");
        out.set("KEYACCT", rng.chance(0.1) ? "Y" : "N");
        out.set("LOCALACCT", rng.chance(0.2) ? "Y" : "N");
        out.set("TARGETRATE", rng.money(99, 189));
        out.set("RATE_1A", rng.money(109, 199));
        out.set("RATE_1B", rng.money(119, 219));
        if (rng.chance(0.1)) out.set("MEMO", "Prefers king rooms.\r\nInvoice to head office.");
        setStatistics(out, a);
        out.set("RM_POTENT", std::to_string(rng.between(1, 40) * 10));
        out.set("HOW_OFTEN", "Monthly");
        if (i == 2) {  // AUTOID 0 with an empty key: the GUID fill still gives it one
            out.set("AUTOID", int64_t{0});
            out.set("SGUID", std::string());
        }
        out.emit();
        ++i;
    }
    // The two key accounts get a shorter row, with no address, contact, rates or random fields.
    for (const Account& a : ctx.sharedKeyAccounts) {
        const Account& stats = ctx.sharedKeyAccounts.front();  // the SALES rows are credited to the number
        out.set("FILE_CODE", a.fileCode);
        out.set("CORP_NO", a.corpNo);
        out.set("ACCT_NAME", a.name);
        out.set("CITY", a.city);
        out.set("STATE", a.state);
        out.set("SALES_ID", a.salesId);
        out.set("SEGMENT", a.segment);
        out.set("ADDED", a.added);
        out.set("MODIFIED", a.modified);
        out.set("ACCTSTATUS", "Active");
        out.set("GENERIC", "N");
        out.set("NATIONALACCT", "Y");
        out.set("KEYACCT", "Y");
        out.set("LOCALACCT", "N");
        setStatistics(out, stats);
        out.emit();
    }
    }

    // Negotiated-rate agreements of some accounts, per hotel.
    TableOut agreements(ctx, "LNRAGREEMENTS");
    for (const Hotel& h : ctx.hotels) {
        // Every seventh account, starting with the first, gets an agreement at each hotel; its
        // type follows the index: k = 0 gives Consortia, k = 7 gives LNR.
        for (size_t k = 0; k < ctx.accounts.size(); k += 7) {
            const int rooms = rng.between(50, 900);
            const double adr = rng.money(99, 179);
            agreements.set("LOCCODE", h.info.code);
            agreements.set("FILE_CODE", ctx.accounts[k].fileCode);
            agreements.set("AGREEMENTTYPE", k % 2 ? "LNR" : "Consortia");
            // Created 10 to 60 days before the year starts, and valid for the whole year, up to
            // the day before next year's start.
            agreements.set("CREATEDATE", ctx.yearStart().addDays(-rng.between(10, 60)));
            agreements.set("STARTDATE", ctx.yearStart());
            agreements.set("ENDDATE", ctx.yearStart(1).addDays(-1));
            agreements.set("ROOMS", rooms);
            agreements.set("ADR", adr);
            // Room revenue rounded to cents, e.g. 120 rooms at 129.99 give 15598.8.
            agreements.set("ROOMREV", std::round(rooms * adr * 100) / 100);
            agreements.set("LOS", "1-3 nights");
            agreements.set("DOW", "Sun-Thu");
            agreements.emit();
        }
    }
    // Agreements signed through this year, a few without a hotel code.
    Rng later = ctx.rng("agreements-this-year");
    // hi runs one past the last hotel; that extra pass writes two agreements with an empty
    // LOCCODE.
    for (size_t hi = 0; hi <= ctx.hotels.size(); ++hi) {
        const bool noHotel = hi == ctx.hotels.size();
        // Each hotel gets one agreement per month of this year so far, e.g. five when today is in
        // May.
        for (int m = 1; m <= (noHotel ? 2 : ctx.today.month()); ++m) {
            const Account& a = ctx.accounts[static_cast<size_t>(later.below(static_cast<int>(ctx.accounts.size())))];
            // Days 1 to 28 exist in every month, and min keeps a date in the current month from
            // lying after today.
            const Date created = std::min(ctx.today, Date::fromYmd(ctx.today.year(), m, later.between(1, 28)));
            const int rooms = later.between(20, 400);
            const double adr = later.money(99, 179);
            agreements.set("LOCCODE", noHotel ? std::string() : ctx.hotels[hi].info.code);
            agreements.set("FILE_CODE", a.fileCode);
            agreements.set("AGREEMENTTYPE", m % 2 ? "LNR" : "Consortia");
            agreements.set("CREATEDATE", created);
            agreements.set("STARTDATE", created.addDays(14));
            // Each agreement runs a year from two weeks after it is created and ends the day
            // before that start's anniversary.
            agreements.set("ENDDATE", created.addDays(14).addYears(1).addDays(-1));
            agreements.set("ROOMS", rooms);
            agreements.set("ADR", adr);
            agreements.set("ROOMREV", std::round(rooms * adr * 100) / 100);
            agreements.set("LOS", "1-3 nights");
            agreements.set("DOW", "Sun-Thu");
            agreements.emit();
        }
    }
}

}  // namespace sample
