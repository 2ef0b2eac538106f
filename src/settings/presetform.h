#pragma once

#include "settings/prefs.h"

#include <QString>
#include <optional>

// The preset editor's rules, apart from its widgets: the live check of a typed
// value, the feedback texts and the record a save writes.
namespace presetform {

// What the live check makes of one field's text.
struct FieldCheck {
    // The text to put into the field; nullopt: leave it as it is.
    std::optional<QString> rewrite;
    // The text could not be read as a number: nothing is written back and the
    // feedback labels and the status line stay as they are.
    bool unreadable = false;
};

// One field of the form: its key in the preset record, its label in the
// editor and the range of the live check.
struct FieldRule {
    const char* key;
    const char* label;
    double lo;
    double hi;
    // Needed by every judgement; the limits M, S and LRA may stay empty (no limit).
    bool required;
};
// The seven fields, in the order of the editor's rows.
const FieldRule (&fieldRules())[7];
// The rule of a field by its key; null for none.
const FieldRule* fieldRule(const char* key);

// A minus is allowed, and forced, when lo is below 0. Texts of one character
// (two with a forced minus) are not compared with the range yet, so typing "-1"
// on the way to "-15" is not clamped.
FieldCheck checkField(const QString& text, double lo, double hi);

// "LU (" target + limit " LUFS)"; nullopt when either text is not a number.
std::optional<QString> feedback(const QString& target, const QString& limit);

// The texts and the mono check of the form, in preset-file order.
struct Form {
    QString DB, M, S, LRA, TP, DIFF, maxcorrection;
    bool warnMono = false;
    bool dialogue = false; // the target is the dialogue-gated loudness
    bool operator==(const Form&) const = default;
};

// The form of a preset record: missing values are empty, a missing
// maxcorrection is "20" (files of earlier versions lack it).
Form fromRecord(const Json& record);
// Why the form cannot be saved, naming the field: a target, tolerance, true-peak
// limit or maximum correction that is empty, not a number or outside its range,
// or a limit that is not a number. nullopt when it can.
std::optional<QString> saveProblem(const Form& form);

// Exactly the eight keys a preset file from the editor holds, in file order,
// and "measure": "dialogue" after them for a preset that targets dialogue.
Json toRecord(const Form& form);

} // namespace presetform
