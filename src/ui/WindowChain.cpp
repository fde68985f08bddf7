#include "ui/WindowChain.h"

#include "ui/SharedValues.h"

#include <QDialog>
#include <QMetaObject>

namespace corvane {

WindowRegistryTable& WindowRegistry() {
    static WindowRegistryTable registry;
    return registry;
}

WindowRegistryEntry& WindowRegistry(WindowKind kind) {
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
            QMetaObject::invokeMethod(entry.Handle.data(), "close", Qt::QueuedConnection);
        }
    }
}

int OpenChildWindow(QWidget* opener, const std::function<QDialog*(QWidget* owner)>& create) {
    const QPointer<QWidget> openerAlive(opener);
    QPointer<QDialog> child = create(opener);
    if (!child) {
        return QDialog::Rejected;
    }
    if (opener != nullptr) {
        child->move(opener->pos());
    }
    const int result = child->exec();
    // A window closed from outside may already have been freed with its owner.
    delete child.data();
    if (ChainCancelled() && openerAlive) {
        openerAlive->close();
    }
    return result;
}

} // namespace corvane
