#pragma once

class QLineEdit;

namespace corvane {

// Makes edit a field that only shows a value (a chosen path): read-only for
// the keyboard and, unlike a plain read-only QLineEdit, for assistive
// technology too, which is told it is read-only, not editable, and is given
// no way to write its text.
void MakeReadOnlyField(QLineEdit* edit);

} // namespace corvane
