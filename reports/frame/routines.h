#pragma once
// The one registry through which OK reaches a report routine by name. Each
// report library registers its routines once (at start-up, or in its tests):
//
//   reports::registerReportsRoutine("RoomPace", [](reports::TReports& f) { RoomPace(f); });
//   reports::registerReportsRoutineWithText("ListCodes",
//       [](reports::TReports& f, const std::string& table) { ListCodes(f, table); });
//   reports::registerReports2Routine("KeyAccts", [](reports::TReports2& f) { KeyAccts(f); });
//
// A routine reads its options from the form by component name, walks
// unit().SelectedLocCodes and shows what it must through reports::screen().
// An error it throws ends the OK press and is shown; the session still ends.
// A code whose routine is not registered shows a notice that the report is not
// available yet.
//
// Handlers a report family attaches to the form's controls (a click handler, a
// browse button) are added by a setup function run at every form creation.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace reports {

class ReportForm;
class TReports;
class TReports2;

class RoutineRegistry {
public:
    using Routine = std::function<void(ReportForm&, const std::string& argument)>;
    using Setup = std::function<void(ReportForm&)>;

    // The registry of a form class: "TReports" or "TReports2".
    static RoutineRegistry& of(const std::string& formClass);

    void add(const std::string& name, Routine routine);  // replaces a routine of that name
    void remove(const std::string& name);
    const Routine* find(const std::string& name) const;

    // Returns a handle for removeSetup (tests).
    int addSetup(Setup setup);
    void removeSetup(int handle);
    void runSetups(ReportForm& form) const;

private:
    std::map<std::string, Routine> routines_;
    std::map<int, Setup> setups_;  // in the order added
    int nextSetup_ = 0;
};

void registerReportsRoutine(const std::string& name, std::function<void(TReports&)> routine);
void registerReportsRoutineWithText(const std::string& name,
                                    std::function<void(TReports&, const std::string&)> routine);
void registerReports2Routine(const std::string& name, std::function<void(TReports2&)> routine);
int addReportsSetup(std::function<void(TReports&)> setup);
int addReports2Setup(std::function<void(TReports2&)> setup);

// Registers a routine for its lifetime, putting back what was there (tests).
class ScopedRoutine {
public:
    ScopedRoutine(std::string formClass, std::string name, RoutineRegistry::Routine routine);
    ~ScopedRoutine();
    ScopedRoutine(const ScopedRoutine&) = delete;
    ScopedRoutine& operator=(const ScopedRoutine&) = delete;

private:
    std::string formClass_, name_;
    RoutineRegistry::Routine previous_;
};

// The notice shown for a routine that is not registered.
inline constexpr const char* kNotAvailableNotice = "This report is not available yet.";

}  // namespace reports
