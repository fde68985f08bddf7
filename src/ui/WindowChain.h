#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>

class QDialog;

namespace corvane {

// One entry per window class that can be open, in the order CloseAllWindows
// visits them.
enum class WindowKind {
    TFrmUnlock,
    TFrmSmartExport,
    TFrmSettingConsole,
    TFrmProgress,
    TFrmLock,
    TFrmImport,
    TFrmImportHelper,
    TFrmForget,
    TFrmDropZone,
    TFrmDataManager,
    TFrmExport,
    TFrmAuth,
    TFrmAbout,
    TFrmSmartImport,
    TFrmSmartLock,
    TFrmSmartUnlock,
};

inline constexpr std::size_t kWindowKindCount = 16;

struct WindowRegistryEntry {
    bool Open = false;
    // Cleared by Qt if the window goes without closing.
    QPointer<QWidget> Handle;
};

using WindowRegistryTable = std::array<WindowRegistryEntry, kWindowKindCount>;

WindowRegistryTable& WindowRegistry();
WindowRegistryEntry& WindowRegistry(WindowKind kind);

// A window's show handler records it; its close handler forgets it.
void RegisterWindow(WindowKind kind, QWidget* window);
void UnregisterWindow(WindowKind kind);

// Asks every open window to close once the current handler has returned, so
// that each modal loop ends and its opener runs its chain handling.
void CloseAllWindows();

// How a child window was left.
struct ChildWindowResult {
    int Result = 0; // the dialog result
    // The child was cancelled: the chain of windows behind it ends.
    bool ChainCancelled = false;
};

// Creates the child with opener as owner, puts it at the opener's left and top,
// shows it modally and frees it. The opener, when it is a TTBaseForm, takes the
// child's ChainCancelled as its own, and is closed too when it is set.
ChildWindowResult OpenChildWindow(QWidget* opener, const std::function<QDialog*(QWidget* owner)>& create);

template <typename Window, typename... Args> ChildWindowResult OpenChildWindow(QWidget* opener, Args&&... args) {
    return OpenChildWindow(opener,
                           [&](QWidget* owner) -> QDialog* { return new Window(owner, std::forward<Args>(args)...); });
}

} // namespace corvane
