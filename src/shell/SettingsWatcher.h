#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace corvane {

// Tells the running program that config.db may have changed, whichever
// process wrote it. The file and its folder are both watched: a writer that
// replaces the file takes the file's watch away with the old one, and the
// folder's watch notices the new one, which is then watched in its place. A
// burst of changes is told once, after a short quiet spell; between changes
// nothing runs.
class TSettingsWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int kQuietMs = 200;
    static constexpr int kRetryMs = 1000;

    // onChanged runs on the GUI thread.
    TSettingsWatcher(const QString& path, std::function<void()> onChanged, QObject* parent);

    // onChanged could not act now: it is run again in a second, unless a
    // change comes sooner.
    void Retry();

private:
    // Watches the folder and whatever file stands at the path now.
    void Arm();
    void Changed();
    void Settle();

    QString path_;
    std::function<void()> onChanged_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
};

} // namespace corvane
