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
// e.g. "the user Ann Lee"), or else "this record" and its table.
void tellGone(QWidget* parent, const QString& what, const ds::Dataset& set, const QString& record = {});

// Makes current the record a window shows, by its identity (Dataset::recordId);
// false when another user deleted it meanwhile, said as tellGone() says it.
bool goToShown(QWidget* parent, ds::Dataset& set, int64_t id, const QString& what, const QString& record = {});

// The refused change in the window's words: one line a field.
QString describeChange(const ds::RecordChanged& changed, const FieldLabel& label);

enum class ChangeAnswer { KeepTheirs, KeepMine, Cancel };
ChangeAnswer askAboutChange(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label,
                            const QString& record = {});

// Whether a refusal means the record shown is gone: deleted, or one of the
// fields that tell it apart (`identity`) holds another value, so its identity
// now belongs to another record.
bool shownRecordGone(const ds::RecordChanged& changed, const std::vector<int>& identity);

// After a refused change of one grid cell: whether to store it over theirs.
bool askOverwrite(QWidget* parent, const ds::RecordChanged& changed, const FieldLabel& label);

// Posts the edit of `set`: `store` puts the window's values into the edit
// buffer before each try, `show` shows the buffer after the user took the other
// user's values. NotStored when the user chose Cancel (back to editing), Gone
// when the record was gone meanwhile (shownRecordGone; said so, naming it as
// `record`); other refusals are thrown.
enum class PostOutcome { Stored, NotStored, Gone };
PostOutcome postEdit(QWidget* parent, ds::Dataset& set, const FieldLabel& label, const std::function<void()>& store,
                     const std::function<void()>& show, const QString& record = {},
                     const std::vector<int>& identity = {});

// Deletes the current record of `set`, shown with the values `shown`; false
// when it was gone meanwhile (shownRecordGone; said so) or the user kept the other user's
// change. Other refusals are thrown. `reread`, for a store that does not check
// as it deletes: the record as stored now (empty when it is gone). `record`
// names it as tellGone() does.
bool removeShown(QWidget* parent, ds::Dataset& set, std::vector<ds::Value> shown, const FieldLabel& label,
                 const std::function<std::vector<ds::Value>()>& reread = {}, const QString& record = {},
                 const std::vector<int>& identity = {});

}  // namespace app
