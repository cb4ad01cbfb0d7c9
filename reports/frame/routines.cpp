/*
 * Keeps one routine registry per report form class. Each registry maps a routine name to a
 * callable and holds numbered setup callbacks that run when a form is built. The typed register
 * helpers wrap a TReports or TReports2 routine in a lambda taking the base ReportForm and
 * downcasting it. A routine must therefore be registered under the class whose forms will call it.
 * ScopedRoutine installs a routine for its own lifetime, then restores the earlier one or removes
 * the name.
 */
#include "reports/frame/routines.h"

#include <stdexcept>

#include "reports/frame/reports_forms.h"

namespace reports {

RoutineRegistry& RoutineRegistry::of(const std::string& formClass) {
    // There are two function-local statics, one per class. Any other class string throws
    // std::invalid_argument instead of creating a new registry.
    static RoutineRegistry first, second;
    if (formClass == "TReports") return first;
    if (formClass == "TReports2") return second;
    throw std::invalid_argument("No report form class " + formClass);
}

void RoutineRegistry::add(const std::string& name, Routine routine) { routines_[name] = std::move(routine); }
void RoutineRegistry::remove(const std::string& name) { routines_.erase(name); }

const RoutineRegistry::Routine* RoutineRegistry::find(const std::string& name) const {
    auto it = routines_.find(name);
    // An entry holding an empty std::function counts as absent. So find never returns a callable
    // that would throw std::bad_function_call.
    return it == routines_.end() || !it->second ? nullptr : &it->second;
}

int RoutineRegistry::addSetup(Setup setup) {
    setups_[nextSetup_] = std::move(setup);
    // Handles start at 0 and only increase. Because the map is keyed by handle, runSetups keeps
    // the order of adding even after removals.
    return nextSetup_++;
}

void RoutineRegistry::removeSetup(int handle) { setups_.erase(handle); }

void RoutineRegistry::runSetups(ReportForm& form) const {
    for (const auto& [handle, s] : setups_) s(form);
}

void registerReportsRoutine(const std::string& name, std::function<void(TReports&)> routine) {
    RoutineRegistry::of("TReports").add(name, [routine](ReportForm& f, const std::string&) {
        // The static_cast is unchecked, so this wrapper must only ever receive a TReports.
        routine(static_cast<TReports&>(f));
    });
}

void registerReportsRoutineWithText(const std::string& name,
                                    std::function<void(TReports&, const std::string&)> routine) {
    RoutineRegistry::of("TReports").add(name, [routine](ReportForm& f, const std::string& text) {
        routine(static_cast<TReports&>(f), text);
    });
}

void registerReports2Routine(const std::string& name, std::function<void(TReports2&)> routine) {
    RoutineRegistry::of("TReports2").add(name, [routine](ReportForm& f, const std::string&) {
        routine(static_cast<TReports2&>(f));
    });
}

int addReportsSetup(std::function<void(TReports&)> setup) {
    return RoutineRegistry::of("TReports").addSetup([setup](ReportForm& f) { setup(static_cast<TReports&>(f)); });
}

int addReports2Setup(std::function<void(TReports2&)> setup) {
    return RoutineRegistry::of("TReports2").addSetup([setup](ReportForm& f) { setup(static_cast<TReports2&>(f)); });
}

ScopedRoutine::ScopedRoutine(std::string formClass, std::string name, RoutineRegistry::Routine routine)
    : formClass_(std::move(formClass)), name_(std::move(name)) {
    auto& registry = RoutineRegistry::of(formClass_);
    // This copies the routine already registered, if any, so the destructor can put it back.
    if (const auto* old = registry.find(name_)) previous_ = *old;
    registry.add(name_, std::move(routine));
}

ScopedRoutine::~ScopedRoutine() {
    auto& registry = RoutineRegistry::of(formClass_);
    // If the name had no routine before, it is removed, so a test leaves the registry as it found
    // it.
    if (previous_) registry.add(name_, std::move(previous_));
    else registry.remove(name_);
}

}  // namespace reports
