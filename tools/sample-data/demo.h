#pragma once
// The bundled demo: a program folder and a data folder that a newcomer can log
// in to and run every report on.
//
//   ROOT/program/  CRPATH.DBF (C:\ORVR\DEMO\), REGIONS.DBF (three regions),
//                  LOGPATHCR.va1 (a local row, its database under
//                  C:\ORVR\DEMO\, and a "Remote" row for a query server on
//                  127.0.0.1), corporate-reporting.ini (its [PathMap] maps
//                  C:\ORVR\DEMO\, under which the hotel list stores the hotel
//                  folders too, to ../data/, taken from the program folder)
//   ROOT/data/     the hotel list of eight hotels over the three regions in
//                  both dialects (see sample_set.h); the login database is the
//                  first hotel's, which holds the demo users.
//
// No absolute path is stored: a demo copied or moved elsewhere reads and
// writes its own data. The program folder is written last, so its presence
// means the demo is whole.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/date.h"

namespace sample {

struct DemoOptions {
    uint64_t seed = 2024;
    core::Date today;  // null: the real today
    int rows = 1500;   // calls, room nights and tracking rows per hotel
    int serverPort = 3000;
    bool remoteHotels = false;  // hotel entries reach their databases through the query server
};

struct DemoLogin {
    std::string user, password;
    bool administrator;
};
// The log-ins the demo's users table holds for the README.
std::vector<DemoLogin> demoLogins();

// Throws std::runtime_error when ROOT/program or ROOT/data exists already.
// Built: empty, or core::notFlushed()'s words where a folder's name could not
// be flushed once it had it, to tell with it.
std::string buildDemo(const std::filesystem::path& root, const DemoOptions& options);

}  // namespace sample
