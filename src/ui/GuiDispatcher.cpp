#include "ui/GuiDispatcher.h"

#include "storage/Worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace corvane {

void DispatchToGuiThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    // On the GUI thread itself a blocking hand-over would wait for itself.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

void InstallGuiDispatcher() {
    SetDispatcher(DispatchToGuiThread);
}

void WaitForEngines() {
    // Not a nested event loop: after the application was told to quit one
    // would return at once without running anything. Waiting for events wakes
    // for each handed-over call, and the timer makes the count be looked at
    // again every few milliseconds.
    QTimer tick;
    tick.start(20);
    while (TWorker::RunningCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace corvane
