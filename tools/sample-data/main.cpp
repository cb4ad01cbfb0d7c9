// hotel-sample-data: writes sample hotel data and the demo folder.
//
//   hotel-sample-data generate FOLDER [options]   a data folder of sample hotels
//   hotel-sample-data demo ROOT [options]         ROOT/program and ROOT/data of the demo
//
// The benchmark set: hotel-sample-data generate /tmp/bench --hotels 50 --rows 100000 [--sql-twins]

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/core/file_size_signal.h"
#include "platform/core/text.h"
#include "tools/sample-data/demo.h"
#include "tools/sample-data/sample_set.h"

namespace {

// main prints this to stdout for --help and to stderr for misuse.
void usage(std::ostream& out) {
    out << "Usage:\n"
           "  hotel-sample-data generate FOLDER [options]\n"
           "  hotel-sample-data demo ROOT [--seed N] [--rows N] [--today yyyy-mm-dd] [--port N] [--remote]\n"
           "Options of generate:\n"
           "  --seed N          random seed (default 1); the same seed gives the same data\n"
           "  --hotels N        number of hotels (default 4)\n"
           "  --rows N          calls, room nights and tracking rows per hotel (default 200)\n"
           "  --accounts N --calls N --room-nights N --tracking N --traces N   single tables\n"
           "  --today DATE      the day the data leads up to (default today), yyyy-mm-dd\n"
           "  --forms KIND      mixed (default), sql or xbase\n"
           "  --sql-twins       xBase hotels also get an SQL database with the same facts\n"
           "  --logpath         also write the hotel catalogue LogPath.va1\n"
           "  --remote          hotel entries reach SQL databases through the query server\n"
           "  --address A --port N   the query server's address and port (127.0.0.1, 3000)\n"
           "  --threads N       parallel databases (default: one per processor)\n"
           "  --staging DIR     memory-backed folder to build SQL databases in (default /dev/shm; none)\n"
           "  --stored-folder W the Windows folder the hotel lists store the set as (C:\\ORVR\\BENCH\\);\n"
           "                    chosen by itself when a path would not fit; FOLDER/corporate-reporting.ini maps it\n"
           "Benchmark set: hotel-sample-data generate /tmp/bench --hotels 50 --rows 100000 [--sql-twins]\n";
}

// Every error path ends here with exit code 2, the same code main returns when too few arguments
// are given.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "hotel-sample-data: " << message << "\n";
    std::exit(2);
}

// Accepts 0 to 100,000,000. Unparsable, negative or larger text ends the program, so every
// returned value fits in an int.
int number(const std::string& option, const std::string& text) {
    int64_t v = 0;
    if (!core::parseInt(text, v) || v < 0 || v > 100'000'000) fail("bad number for " + option + ": " + text);
    return static_cast<int>(v);
}

// A null date from parseIsoDate marks text that is not in yyyy-mm-dd form.
core::Date day(const std::string& text) {
    const core::Date d = core::parseIsoDate(text);
    if (d.isNull()) fail("bad date (yyyy-mm-dd expected): " + text);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    // Called first, before any option is read or any file is written.
    core::failWritesPastFileSizeLimit();
    // Both a command and a folder are required. With fewer arguments, --help prints usage to
    // stdout and exits 0; anything else prints it to stderr and exits 2.
    if (argc < 3) {
        usage(argc > 1 && std::string(argv[1]) == "--help" ? std::cout : std::cerr);
        return argc > 1 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    const std::string command = argv[1];
    const std::string folder = argv[2];
    sample::SetOptions set;
    sample::DemoOptions demo;
    // Options are read left to right, so a later option overrides an earlier one. Because --rows
    // replaces the whole scale, single-table options such as --calls take effect only when they
    // come after it.
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as this option's value and advances i past it. An option at
        // the end of the line fails instead.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--seed") {
            // Options that both commands understand are stored in both option sets; the command
            // not run just ignores its set.
            set.seed = demo.seed = static_cast<uint64_t>(number(arg, value()));
        } else if (arg == "--hotels") {
            set.hotels = number(arg, value());
        } else if (arg == "--rows") {
            const int rows = number(arg, value());
            // fromRows derives every table count from one number, discarding any earlier
            // --accounts, --calls and similar values.
            set.scale = sample::Scale::fromRows(rows);
            demo.rows = rows;
        } else if (arg == "--accounts") {
            set.scale.accounts = number(arg, value());
        } else if (arg == "--calls") {
            set.scale.calls = number(arg, value());
        } else if (arg == "--room-nights") {
            set.scale.roomNights = number(arg, value());
        } else if (arg == "--tracking") {
            set.scale.tracking = number(arg, value());
        } else if (arg == "--traces") {
            set.scale.traces = number(arg, value());
        } else if (arg == "--today") {
            set.today = demo.today = day(value());
        } else if (arg == "--forms") {
            const std::string kind = value();
            if (kind == "mixed") set.forms = sample::FormsMode::Mixed;
            else if (kind == "sql") set.forms = sample::FormsMode::Sql;
            else if (kind == "xbase") set.forms = sample::FormsMode::Xbase;
            else fail("--forms takes mixed, sql or xbase");
        } else if (arg == "--sql-twins") {
            set.sqlTwins = true;
        } else if (arg == "--logpath") {
            set.logPath = true;
        } else if (arg == "--remote") {
            set.remote = demo.remoteHotels = true;
        } else if (arg == "--address") {
            set.serverAddress = value();
        } else if (arg == "--port") {
            set.serverPort = demo.serverPort = number(arg, value());
        } else if (arg == "--staging") {
            const std::string dir = value();
            // "none" gives an empty path, which switches staging off.
            set.staging = dir == "none" ? std::filesystem::path() : std::filesystem::path(dir);
        } else if (arg == "--stored-folder") {
            set.storedFolder = value();
            // A trailing backslash is added when missing, so C:\ORVR\BENCH becomes C:\ORVR\BENCH\;
            // an empty value stays empty.
            if (!set.storedFolder.empty() && set.storedFolder.back() != '\\') set.storedFolder += '\\';
        } else if (arg == "--threads") {
            set.threads = number(arg, value());
        } else {
            usage(std::cerr);
            fail("unknown option " + arg);
        }
    }
    // Checked after all options and for both commands, so --accounts 0 fails even for demo.
    if (set.scale.accounts < 1) fail("--accounts must be at least 1");
    try {
        if (command == "generate") {
            // Only generate uses the hotel count, so only generate checks it.
            if (set.hotels < 1) fail("--hotels must be at least 1");
            const sample::SampleSet s = sample::generateSet(folder, set);
            // s.unflushed is printed directly after the seconds, with no separator of its own.
            std::cout << "Wrote " << s.hotels.size() << " hotels, " << s.rows << " rows, to " << s.dataFolder.string()
                      << " in " << s.seconds << " s" << s.unflushed << "\n";
            // A non-empty stored folder means the hotel lists hold Windows paths, which the
            // [PathMap] section written next to the data must map before they can be used.
            if (!s.storedFolder.empty())
                std::cout << "The hotel list stores the folders as " << s.storedFolder << ": copy the [PathMap] of "
                          << (s.dataFolder / "corporate-reporting.ini").string()
                          << " into the settings of the program folder\n";
        } else if (command == "demo") {
            // The text returned by buildDemo is printed straight after the folder name, before the
            // login list.
            const std::string unflushed = sample::buildDemo(folder, demo);
            std::cout << "Demo written to " << folder << unflushed << "; log in as";
            for (const auto& l : sample::demoLogins())
                std::cout << " " << l.user << "/" << l.password << (l.administrator ? " (administrator)" : "");
            std::cout << "\n";
        } else {
            usage(std::cerr);
            fail("unknown command " + command);
        }
    } catch (const std::filesystem::filesystem_error& e) {
        // The library's own wording ("filesystem error: ...") names no remedy.
        fail("Cannot write " + e.path1().string() + ": " + core::systemReason(e.code().value()) +
             ". Nothing of it was kept; mend that (or name another folder) and run the tool again.");
    } catch (const std::exception& e) {
        // Any other exception ends here with its own message and exit code 2, including the
        // logic_error a writer throws for an unknown column name.
        fail(e.what());
    }
    return 0;
}
