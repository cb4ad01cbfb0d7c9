/*
 * Turns a ds::RecordChanged refusal into questions and messages. postEdit and removeShown each
 * retry their operation in a loop. A refusal is first checked with shownRecordGone, which ends the
 * loop with a tellGone message; otherwise the user is asked, and a yes adapts the dataset or the
 * shown values before the next try. describeChange supplies the per-field lines every question
 * shows.
 */
#include "app/record_change.h"

#include "app/error_box.h"
#include "platform/ui/prompts.h"

#include <algorithm>

namespace app {
namespace {

constexpr const char* kCaption = "Record Changed";

QString quoted(const ds::Value& v) { return "\"" + QString::fromStdString(v.toString()) + "\""; }

}  // namespace

void tellGone(QWidget* parent, const QString& what, const ds::Dataset& set, const QString& record) {
    // A record the window names needs no file name beside it.
    const std::string table = record.isEmpty() ? set.displayName() : std::string();
    ui::showError(parent, what + ":\nAnother user deleted " + (record.isEmpty() ? QString("this record") : record) +
                              " since it was read" +
                              (table.empty() ? QString() : " (" + QString::fromStdString(table) + ")") + ".");
}

bool goToShown(QWidget* parent, ds::Dataset& set, int64_t id, const QString& what, const QString& record) {
    if (set.gotoRecordId(id)) return true;
    tellGone(parent, what, set, record);
    return false;
}

QString describeChange(const ds::RecordChanged& changed, const FieldLabel& label) {
    QString lines;
    for (const auto& d : changed.differences()) {
        // For a field labelled Name that was read as "A", is now stored as "B" and was typed as
        // "C", the line is: Name: "B" (was "A"), yours "C". The yours part is left out when the
        // user did not change the field.
        lines += "\n    " + label(d.field) + ": " + quoted(d.stored) + " (was " + quoted(d.asRead) + ")";
        if (!(d.mine == d.asRead)) lines += ", yours " + quoted(d.mine);
    }
    return lines;
}

ChangeAnswer askAboutChange(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label,
                            const QString& record) {
    const QString text = "Another user changed " + (record.isEmpty() ? QString("this record") : record) +
                         " since you began editing it:" +
                         describeChange(changed, label) +
                         "\n\nKeep Theirs stores your other changes and keeps their values in these fields; "
                         "Overwrite stores yours over them; Cancel goes back to editing.";
    switch (ui::askChoice(parent, kCaption, text, {"Keep Theirs", "Overwrite", "Cancel"})) {
        // The button order gives the answer; any other result from askChoice counts as Cancel.
        case 0: return ChangeAnswer::KeepTheirs;
        case 1: return ChangeAnswer::KeepMine;
        default: return ChangeAnswer::Cancel;
    }
}

bool shownRecordGone(const ds::RecordChanged& changed, const std::vector<int>& identity) {
    // With an empty identity list, only a deletion counts as gone.
    if (changed.deleted()) return true;
    for (const auto& d : changed.differences())
        if (std::find(identity.begin(), identity.end(), d.field) != identity.end()) return true;
    return false;
}

bool askOverwrite(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label) {
    return ui::askYesNo(parent, kCaption,
                        "Another user changed this record since it was shown:" + describeChange(changed, label) +
                            "\n\nStore yours over theirs?");
}

PostOutcome postEdit(QWidget* parent, ds::Dataset& set, const FieldLabel& label, const std::function<void()>& store,
                     const std::function<void()>& show, const QString& record, const std::vector<int>& identity) {
    for (;;) {
        try {
            // store runs on every try, so the window's values go into the buffer again after a
            // rebase.
            store();
            set.post();
            return PostOutcome::Stored;
        } catch (const ds::RecordChanged& changed) {
            if (shownRecordGone(changed, identity)) {
                tellGone(parent, "The record was not stored", set, record);
                return PostOutcome::Gone;
            }
            const ChangeAnswer answer = askAboutChange(parent, changed, label, record);
            if (answer == ChangeAnswer::Cancel) return PostOutcome::NotStored;
            // Rebases the edit on the stored record, keeping the window's values when the user
            // chose Overwrite. After Keep Theirs the buffer is shown again before the loop
            // retries. Refusals other than RecordChanged leave the loop as exceptions.
            set.rebase(changed, answer == ChangeAnswer::KeepMine);
            if (answer == ChangeAnswer::KeepTheirs) show();
        }
    }
}

bool removeShown(QWidget* parent, ds::Dataset& set, std::vector<ds::Value> shown, const FieldLabel& label,
                 const std::function<std::vector<ds::Value>()>& reread, const QString& record,
                 const std::vector<int>& identity) {
    for (;;) {
        try {
            if (reread) {
                const std::vector<ds::Value> stored = reread();
                // A reread whose length differs from the shown values is handed to recordGone
                // before any field is compared.
                if (stored.size() != shown.size()) set.recordGone();
                ds::checkAgainstStored(set, shown, nullptr, [&stored](int i) { return stored[size_t(i)]; });
            }
            set.remove(shown);
            return true;
        } catch (const ds::RecordChanged& changed) {
            if (shownRecordGone(changed, identity)) {
                tellGone(parent, "The record was not deleted", set, record);
                return false;
            }
            const QString text = "Another user changed " + (record.isEmpty() ? QString("this record") : record) +
                                 " since it was shown:" +
                                 describeChange(changed, label) + "\n\nDelete it anyway?";
            if (!ui::askYesNo(parent, kCaption, text)) return false;
            // For each changed field the stored value replaces the shown one, so the next check
            // compares against what the user agreed to delete.
            for (const auto& d : changed.differences()) shown[size_t(d.field)] = d.stored;
        }
    }
}

}  // namespace app
