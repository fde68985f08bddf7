#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "storage/Worker.h"
#include "ui/GuiDispatcher.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <vector>

using namespace corvane;

namespace {

// A worker that hands a few calls over, as the engines do with their events,
// and notes on which thread each ran and whether it had run by the time the
// hand-over returned.
class HandOverWorker : public TWorker {
public:
    struct Record {
        std::vector<QThread*> Threads;
        std::vector<bool> RanBeforeReturn;
        std::mutex Mutex;
    };

    HandOverWorker(Record& record, int calls) : record_(record), calls_(calls) {}

    void HandOver() {
        bool ran = false;
        Synchronize([&] {
            std::lock_guard lock(record_.Mutex);
            record_.Threads.push_back(QThread::currentThread());
            ran = true;
        });
        std::lock_guard lock(record_.Mutex);
        record_.RanBeforeReturn.push_back(ran);
    }

protected:
    void Execute() override {
        for (int i = 0; i < calls_; ++i) {
            HandOver();
        }
    }

private:
    Record& record_;
    int calls_;
};

} // namespace

class DispatcherTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }
    void cleanup() { fixture_.End(); }

    void workerCallsRunOnTheGuiThreadAndAreWaitedFor() {
        HandOverWorker::Record record;
        (new HandOverWorker(record, 3))->Start();
        QTRY_COMPARE(TWorker::RunningCount(), 0);
        QCOMPARE(record.Threads.size(), std::size_t(3));
        for (QThread* thread : record.Threads) {
            QCOMPARE(thread, QCoreApplication::instance()->thread());
        }
        QCOMPARE(record.RanBeforeReturn, (std::vector<bool>{true, true, true}));
    }

    void aHandOverFromTheGuiThreadRunsInPlace() {
        HandOverWorker::Record record;
        HandOverWorker worker(record, 0); // never started
        worker.HandOver();                // would wait for itself if queued
        QCOMPARE(record.Threads.size(), std::size_t(1));
        QCOMPARE(record.Threads.front(), QThread::currentThread());
        QCOMPARE(record.RanBeforeReturn, std::vector<bool>{true});
    }

    void waitingForEnginesRunsTheirCallsMeanwhile() {
        // The program's end: the event loop is over, the GUI thread waits for
        // the workers, and they still hand calls over. Neither side may wait
        // for the other for ever.
        HandOverWorker::Record record;
        (new HandOverWorker(record, 50))->Start();
        (new HandOverWorker(record, 50))->Start();
        WaitForEngines();
        QCOMPARE(TWorker::RunningCount(), 0);
        QCOMPARE(record.Threads.size(), std::size_t(100));
        for (QThread* thread : record.Threads) {
            QCOMPARE(thread, QCoreApplication::instance()->thread());
        }
    }

    void waitingAfterTheApplicationWasToldToQuit() {
        HandOverWorker::Record record;
        (new HandOverWorker(record, 20))->Start();
        // As a termination signal does: every event loop is told to end.
        QCoreApplication::exit(0);
        WaitForEngines();
        QCOMPARE(record.Threads.size(), std::size_t(20));
        // The request to end stays pending until a main loop takes it; take
        // it here, so that the modal loops of later tests run.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

private:
    corvane::test::GuiTestFixture fixture_;
};

static corvane::test::RegisterSuite<DispatcherTest> registerDispatcherTest("DispatcherTest");

#include "DispatcherTest.moc"
