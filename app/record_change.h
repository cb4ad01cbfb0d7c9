#pragma once
// What the windows do when another user changed or deleted a stored record
// they show: a save asks whether to keep the other user's values or store the
// window's own over them, a delete whether to delete it anyway, and a record
// deleted meanwhile is said to be so. Nothing is overwritten without asking.

#include <QString>

#include <functional>
#include <vector>

#include "platform/dataset/dataset.h"

class QWidget;

namespace app {

// A field as the window names it (its label).
using FieldLabel = std::function<QString(int field)>;

// Says that another user deleted the record a window showed, so `what` (e.g.
// "The record was not stored") failed: naming it as the window does (`record`,
// e.g. "the user Ann Lee"; empty: "this record") and its table.
void tellGone(QWidget* parent, const QString& what, const ds::Dataset& set, const QString& record = {});

// Makes current the record a window shows, by its identity (Dataset::recordId);
// false when another user deleted it meanwhile, said as tellGone() says it.
bool goToShown(QWidget* parent, ds::Dataset& set, int64_t id, const QString& what, const QString& record = {});

// The refused change in the window's words: one line a field.
QString describeChange(const ds::RecordChanged& changed, const FieldLabel& label);

enum class ChangeAnswer { KeepTheirs, KeepMine, Cancel };
ChangeAnswer askAboutChange(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label);

// After a refused change of one grid cell: whether to store it over theirs.
bool askOverwrite(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label);

// Posts the edit of `set`: `store` puts the window's values into the edit
// buffer before each try, `show` shows the buffer after the user took the other
// user's values. False when nothing was stored because the user chose Cancel or
// the record was deleted meanwhile (said so, naming it as `record`); other
// refusals are thrown.
bool postEdit(QWidget* parent, ds::Dataset& set, const FieldLabel& label, const std::function<void()>& store,
              const std::function<void()>& show, const QString& record = {});

// Deletes the current record of `set`, shown with the values `shown`; false
// when it was deleted meanwhile (said so) or the user kept the other user's
// change. Other refusals are thrown. `reread`, for a store that does not check
// as it deletes: the record as stored now (empty when it is gone). `record`
// names it as tellGone() does.
bool removeShown(QWidget* parent, ds::Dataset& set, std::vector<ds::Value> shown, const FieldLabel& label,
                 const std::function<std::vector<ds::Value>()>& reread = {}, const QString& record = {});

}  // namespace app
