/*
 * Tracks which window kinds are open in a fixed table indexed by WindowKind, and runs modal child
 * windows. OpenChildWindow carries a child's chain cancellation back to its opener. A cancelled
 * child closes its opener, whose own exec then returns in the window before it, and so on up the
 * chain. CloseAllWindows ends every modal loop through queued close calls.
 */
#include "ui/WindowChain.h"

#include "ui/BaseForm.h"

#include <QDialog>
#include <QMetaObject>

namespace corvane {

WindowRegistryTable& WindowRegistry() {
    static WindowRegistryTable registry;
    return registry;
}

WindowRegistryEntry& WindowRegistry(WindowKind kind) {
    // The enum value is the index. It stays in range only while kWindowKindCount equals the number
    // of WindowKind entries.
    return WindowRegistry()[static_cast<std::size_t>(kind)];
}

void RegisterWindow(WindowKind kind, QWidget* window) {
    WindowRegistryEntry& entry = WindowRegistry(kind);
    entry.Open = true;
    entry.Handle = window;
}

void UnregisterWindow(WindowKind kind) {
    WindowRegistryEntry& entry = WindowRegistry(kind);
    entry.Open = false;
    entry.Handle = nullptr;
}

void CloseAllWindows() {
    for (WindowRegistryEntry& entry : WindowRegistry()) {
        if (entry.Open && entry.Handle) {
            // A queued call lets the current handler, and any modal loop inside it, return before
            // the close runs.
            QMetaObject::invokeMethod(entry.Handle.data(), "close", Qt::QueuedConnection);
        }
    }
}

ChildWindowResult OpenChildWindow(QWidget* opener, const std::function<QDialog*(QWidget* owner)>& create) {
    // exec runs a nested event loop in which the opener may be destroyed, so it is only used
    // through this guard afterwards.
    const QPointer<QWidget> openerAlive(opener);
    QPointer<QDialog> child = create(opener);
    if (!child) {
        // A null child leaves the opener's flag and state untouched.
        return {QDialog::Rejected, false};
    }
    if (opener != nullptr) {
        child->move(opener->pos());
    }
    ChildWindowResult result{child->exec(), false};
    // A window closed from outside may already have been freed with its owner.
    if (const auto* form = qobject_cast<const TTBaseForm*>(child.data())) {
        result.ChainCancelled = form->ChainCancelled();
    }
    delete child.data();
    if (auto* form = qobject_cast<TTBaseForm*>(openerAlive.data())) {
        // This also clears a flag left from an earlier child whenever this child ended normally.
        form->SetChainCancelled(result.ChainCancelled);
    }
    if (result.ChainCancelled && openerAlive) {
        openerAlive->close();
    }
    return result;
}

} // namespace corvane
