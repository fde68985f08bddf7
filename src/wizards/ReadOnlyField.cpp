/*
 * Gives read-only path fields an accessible interface of their own. MakeReadOnlyField marks a
 * QLineEdit with a dynamic property and installs, once per process, a factory that Qt consults
 * when it builds an accessible interface. The factory answers only for marked line edits. The
 * interface it returns reports them as read-only and not editable, serves their text and
 * selection, and leaves every interface but the text one to QAccessibleWidget.
 */
#include "wizards/ReadOnlyField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace corvane {
namespace {

// Name of the dynamic property the factory looks for.
const char* const kReadOnlyField = "corvaneReadOnlyField";

// What a screen reader sees of a read-only field: its text, to read and to
// select, and nothing that edits it.
class ReadOnlyFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role stays EditableText so the field is still announced as a text field; state() adds
    // the read-only flags.
    explicit ReadOnlyFieldAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return Edit()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(kind);
    }

    // No selection gives an empty range at 0; otherwise the end is start plus length, so 4
    // selected characters from offset 3 give 3 to 7.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Edit()->hasSelectedText()) {
            *startOffset = Edit()->selectionStart();
            *endOffset = *startOffset + static_cast<int>(Edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    // A line edit has one selection, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Edit()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            // QLineEdit::setSelection takes a start and a length, hence end minus start.
            Edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return Edit()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    // No character rectangles, no offset for a point (-1) and no scrolling are offered.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    [[nodiscard]] QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* ReadOnlyFieldFactory(const QString&, QObject* object) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    // Anything else gets nullptr, which leaves it to the other installed factories.
    if (edit != nullptr && edit->property(kReadOnlyField).toBool()) {
        return new ReadOnlyFieldAccessible(edit);
    }
    return nullptr;
}

} // namespace

void MakeReadOnlyField(QLineEdit* edit) {
    // Asked before Qt's own factory, which it must be installed after.
    static const bool installed = [] {
        QAccessible::installFactory(ReadOnlyFieldFactory);
        return true;
    }();
    (void)installed;
    // Marked first: the change to read-only may already ask for the field's
    // interface, which is kept from then on.
    edit->setProperty(kReadOnlyField, true);
    edit->setReadOnly(true);
}

} // namespace corvane
