#include "shell/SettingsWatcher.h"

#include <QFileInfo>

namespace corvane {

TSettingsWatcher::TSettingsWatcher(const QString& path, std::function<void()> onChanged, QObject* parent)
    : QObject(parent), path_(path), onChanged_(std::move(onChanged)) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &TSettingsWatcher::Settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TSettingsWatcher::Changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TSettingsWatcher::Changed);
    Arm();
}

void TSettingsWatcher::Arm() {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(folder)) {
        (void)watcher_.addPath(folder);
    }
    // Set anew each time: a watch still listed may follow a file that was
    // replaced and no longer stands at the path.
    if (watcher_.files().contains(path_)) {
        (void)watcher_.removePath(path_);
    }
    if (QFileInfo::exists(path_)) {
        (void)watcher_.addPath(path_);
    }
}

void TSettingsWatcher::Changed() {
    quiet_.start(kQuietMs);
}

void TSettingsWatcher::Retry() {
    quiet_.start(kRetryMs);
}

void TSettingsWatcher::Settle() {
    // The watch is set before the file is read, so that no later change
    // goes unnoticed.
    Arm();
    onChanged_();
}

} // namespace corvane
