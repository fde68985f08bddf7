/*
 * Exercises the drop zone window: its placement, shape and timers, how its time-out leads into a
 * fade and then closing, and what each kind of drop leads to. Drops are fed in as hand-built
 * drag-enter and drop events, either from QMimeData holding URLs or from raw text/uri-list bytes
 * through ForeignMimeData, so the window's own reading of a file manager's bytes is tested too.
 * Each test starts from the fixture with a five-second time-out. Each ends by closing every
 * window, waiting until the registry no longer reports the zone, and closing any protect wizard
 * still shown. Results are read from the window registry, recorded message boxes, the visible
 * wizards and the folders on disk.
 */
#include "ChildProcessSupport.h"
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "WizardTestSupport.h"
#include "shell/FrmDropZone.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmProgress.h"
#include "wizards/FrmSmartLock.h"

#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// Caption expected on the zone's own messages; some refusals come with the caption "Information"
// instead, as the refused-folders data shows.
const QString kCaption = QStringLiteral("Drop Zone");

// The registry entry, not visibility, is what counts as open here: several drops hide the window
// while it stays registered until its time-out.
bool ZoneOpen() {
    return WindowRegistry(WindowKind::TFrmDropZone).Open;
}

// Drags data onto the window and drops it there, as the window system does.
void SendDrop(QWidget* window, const QMimeData& data) {
    // The enter is sent and checked before the drop, so a refused drag fails the test at once
    // instead of showing up later as a drop that did nothing; (40, 40) lies well inside the 95 by
    // 95 window.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    // The drop is handled once the file manager has its answer.
    QCoreApplication::processEvents();
}

// Drops these paths on the window as a file manager does, as text/uri-list,
// and lets the window handle them.
void Drop(QWidget* window, const QStringList& paths) {
    // QUrl::fromLocalFile percent-encodes what a URL needs, and setUrls stores the list as
    // text/uri-list.
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData data;
    data.setUrls(urls);
    SendDrop(window, data);
}

// The data of a drop from another program, as the window system hands it
// over: the bytes the file manager sent. (QMimeData::setData would parse a
// list into URLs and mend what it cannot read.)
class ForeignMimeData : public QMimeData {
public:
    // The bytes are kept exactly as given and handed back only for text/uri-list, the one format
    // announced, so the window can read this drop only by parsing that list itself.
    explicit ForeignMimeData(QByteArray list) : list_(std::move(list)) {}
    [[nodiscard]] QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    // QMimeData fetches every format through retrieveData, so overriding it bypasses whatever
    // setData or setUrls would have stored.
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        return mimeType == QStringLiteral("text/uri-list") ? QVariant(list_) : QVariant();
    }

private:
    QByteArray list_;
};

// Drops list, the bytes of a text/uri-list, as a file manager offers them.
void DropUriList(QWidget* window, const QByteArray& list) {
    // The mime data lives on the stack; the events only point at it, and SendDrop is done with
    // them before it returns.
    ForeignMimeData data(list);
    SendDrop(window, data);
}

// path as a file URI, every byte outside the unreserved ones escaped, as
// file managers write a name that is no UTF-8.
QByteArray FileUri(const std::string& path) {
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

// The protect wizards open without an owner; there is at most one.
template <typename Wizard = TFrmLock> Wizard* OpenProtectWizard() {
    // Hidden widgets are skipped, so a closed wizard that has not yet been deleted is not
    // returned; the first visible match wins.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* lock = qobject_cast<Wizard*>(widget); lock != nullptr && lock->isVisible()) {
            return lock;
        }
    }
    return nullptr;
}

// The whole settings value is copied, changed and assigned back, so only DropZoneTimeout differs
// afterwards.
void SetTimeout(std::int32_t seconds) {
    TAppSettings settings = CurrentSettings();
    settings.DropZoneTimeout = seconds;
    CurrentSettings() = settings;
}

} // namespace

class DropZoneTest : public QObject {
    Q_OBJECT

private slots:
    // Every test runs with a five-second time-out unless it sets its own.
    void init() {
        fixture_.Begin(true);
        SetTimeout(5);
    }

    void cleanup() {
        // Closing can finish later, so the registry is polled until the zone is gone; protect
        // wizards have no owner, so one of each kind is closed here by hand.
        CloseAllWindows();
        QTRY_VERIFY(!ZoneOpen());
        if (TFrmLock* lock = OpenProtectWizard()) {
            lock->close();
        }
        if (TFrmSmartLock* lock = OpenProtectWizard<TFrmSmartLock>()) {
            lock->close();
        }
        fixture_.End();
    }

    void opensAtItsPlaceWithARoundTopAndSquareBottomCorners() {
        // The QPointer turns null once the window deletes itself, which lets tests wait for that.
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        QVERIFY(QTest::qWaitForWindowExposed(zone));
        // Fixed position and size; the logo fills 90 by 90 of the 95 by 95 window.
        QCOMPARE(zone->pos(), QPoint(538, 279));
        QCOMPARE(zone->size(), QSize(95, 95));
        QVERIFY(ZoneOpen());
        QCOMPARE(WindowRegistry(WindowKind::TFrmDropZone).Handle.data(), zone.data());
        QVERIFY(!(zone->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(zone->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(zone->acceptDrops());
        QCOMPARE(zone->imgCredentialLogo->geometry(), QRect(0, 0, 90, 90));

        // The top edge is rounded: (47, 1) near the middle is inside while (3, 3) and (91, 3) are
        // cut away; the bottom corners (0, 94) and (94, 94) are inside, so the lower half is
        // square.
        const QRegion shape = zone->mask();
        QVERIFY(shape.contains(QPoint(47, 1)));  // the top of the semicircle
        QVERIFY(!shape.contains(QPoint(3, 3)));  // cut off at the top left
        QVERIFY(!shape.contains(QPoint(91, 3))); // and at the top right
        QVERIFY(shape.contains(QPoint(1, 47)));  // round down to the middle
        QVERIFY(shape.contains(QPoint(0, 94)));  // square at the bottom left
        QVERIFY(shape.contains(QPoint(94, 94))); // and at the bottom right

        // A one-second time-out timer runs from the moment it is shown, while the 100 ms fade
        // timer stays idle until the time-out ends.
        QCOMPARE(zone->timerTimeOut->interval(), 1000);
        QVERIFY(zone->timerTimeOut->isActive());
        QCOMPARE(zone->timerFade->interval(), 100);
        QVERIFY(!zone->timerFade->isActive());
    }

    void escapeClosesIt() {
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        QVERIFY(QTest::qWaitForWindowExposed(zone));
        // Not the time-out: only the key closes it here.
        zone->timerTimeOut->stop();
        QTest::keyClick(zone.data(), Qt::Key_Escape);
        QTRY_VERIFY(zone.isNull());
        QVERIFY(!ZoneOpen());
    }

    // Each call of a timer handler stands for one tick: a second of the
    // time-out, a tenth of the fade.
    void fadeStartsOneTickAfterTheTimeOutAndClosesOnTheEleventhFadeTick_data() {
        // Zero is the edge case: no full second passes before the fade begins.
        QTest::addColumn<int>("timeout");
        QTest::newRow("5 s: fade after 6 s") << 5;
        QTest::newRow("0 s: fade on the first tick") << 0;
    }
    // The handlers are called directly, so each call is exactly one tick. With timeout 5, five
    // calls leave the fade idle and the sixth starts it; with 0, the first call does. At that
    // moment the time-out timer stops and TimeoutTicks is back at 0.
    void fadeStartsOneTickAfterTheTimeOutAndClosesOnTheEleventhFadeTick() {
        QFETCH(int, timeout);
        SetTimeout(timeout);
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        for (int tick = 0; tick < timeout; ++tick) {
            zone->timerTimeOutTimer();
            QVERIFY(!zone->timerFade->isActive());
        }
        zone->timerTimeOutTimer();
        QVERIFY(zone->timerFade->isActive());
        QVERIFY(!zone->timerTimeOut->isActive());
        QCOMPARE(zone->TimeoutTicks, 0);

        // Straight down to 100 of 255, then ten steps to nothing.
        zone->timerFadeTimer();
        // Opacity runs from 0 to 1 and is scaled to 255 and rounded, so 100 stands for about 0.39.
        QCOMPARE(qRound(zone->windowOpacity() * 255), 100);
        // Ticks two to ten keep the zone registered and bring FadeLevel to 0; only the eleventh
        // call closes it and lets it delete itself.
        for (int tick = 2; tick <= 10; ++tick) {
            zone->timerFadeTimer();
            QVERIFY(ZoneOpen());
        }
        QCOMPARE(zone->FadeLevel, 0);
        zone->timerFadeTimer();
        QVERIFY(!ZoneOpen());
        QTRY_VERIFY(zone.isNull());
    }

    // Here the real timers run: with a zero time-out the fade starts after a second and then needs
    // its 100 ms ticks, which the ten-second wait leaves room for.
    void itsOwnTimersCloseItWithoutAnyoneWaitingForThem() {
        SetTimeout(0);
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        QTRY_VERIFY_WITH_TIMEOUT(zone.isNull(), 10000);
        QVERIFY(!ZoneOpen());
    }

    // Two folders at once get one information box, and the zone stays visible with no wizard
    // opened.
    void twoFoldersDroppedAreRefusedAndTheWindowStays() {
        MessageBoxRecorder boxes;
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(fixture_.Installation().MakeFolder("One", 1)),
                    QString::fromStdString(fixture_.Installation().MakeFolder("Two", 1))});
        QCOMPARE(boxes.Requests.size(), std::size_t{1});
        QCOMPARE(boxes.Requests[0].Text, QStringLiteral("Please select single folder"));
        QCOMPARE(boxes.Requests[0].Caption, kCaption);
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        QVERIFY(zone && zone->isVisible());
        QCOMPARE(OpenProtectWizard(), nullptr);
    }

    // A plain file raises no message; the zone hides but stays registered, its time-out timer
    // still running, so it goes when that ends.
    void aDroppedFileHidesTheWindowAndNothingElse() {
        MessageBoxRecorder boxes;
        const std::string file = fixture_.Installation().Path("notes.txt");
        WriteFile(file, "a file, not a folder");
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(file)});
        QVERIFY(zone && !zone->isVisible());
        // Still open: it goes at the end of its time-out.
        QVERIFY(ZoneOpen());
        QVERIFY(zone->timerTimeOut->isActive());
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(OpenProtectWizard(), nullptr);
    }

    // The wizard is neither modal nor owned, and no modal widget is active after the drop, so Drop
    // returned while the wizard stays open; the zone closes and deletes itself once it has handed
    // the folder over.
    void aDroppedFolderOpensTheProtectWizardWithoutAModalLoop() {
        MessageBoxRecorder boxes;
        const std::string folder = fixture_.Installation().MakeFolder("Holiday Photos", 2);
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        // Through a link and with a trailing slash, as some file managers
        // name it: the wizard gets the folder itself.
        const std::string link = fixture_.Installation().Path("shortcut");
        // The link is created after the zone is shown and dropped with a trailing slash; the
        // wizard must still get the canonical path of the real folder.
        std::filesystem::create_directory_symlink(folder, link);
        Drop(zone, {QString::fromStdString(link + "/")});

        // The drop has returned while the wizard is open.
        const QPointer<TFrmLock> lock = OpenProtectWizard();
        QVERIFY(lock);
        QVERIFY(!lock->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(lock->parentWidget(), nullptr);
        QCOMPARE(lock->Folder(), std::filesystem::canonical(folder).string());
        QCOMPARE(lock->lblFolderName->text(), QStringLiteral("Holiday Photos"));
        QVERIFY(boxes.Requests.empty());
        QVERIFY(!ZoneOpen());
        QTRY_VERIFY(zone.isNull());

        // Cancelled, it frees itself and leaves the folder.
        ClickButton(lock.data(), QStringLiteral("btnCancel"));
        // Cancelling deletes the wizard and leaves the folder's files where they were.
        QTRY_VERIFY(lock.isNull());
        QVERIFY(std::filesystem::exists(folder + "/file0.txt"));
    }

    // The bytes of the list are the folder's name: a name that is no UTF-8
    // is not turned into its look-alike with U+FFFD, which exists beside it.
    void aNameThatIsNoUtf8IsDroppedAsItsOwnBytes() {
        // If the list were read as UTF-8, both bytes would turn into U+FFFD and name lookAlike
        // instead; the snapshot shows lookAlike unchanged after protecting, and the index keeps
        // the raw bytes as the name.
        MessageBoxRecorder boxes;
        const std::string raw =
            std::filesystem::canonical(fixture_.Installation().MakeFolder("bad-\xff\xfe", 2)).string();
        const std::string lookAlike = fixture_.Installation().MakeFolder("bad-\xef\xbf\xbd\xef\xbf\xbd", 3);
        const auto lookAlikeBefore = Snapshot(lookAlike);
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        // A comment line and CRLF endings, as text/uri-list allows; the comment line has to be
        // skipped.
        DropUriList(zone, "# from a file manager\r\n" + FileUri(raw) + "\r\n");
        const QPointer<TFrmLock> lock = OpenProtectWizard();
        QVERIFY(lock);
        QCOMPARE(lock->Folder(), raw);
        QCOMPARE(ProtectThroughTheWizard(lock), QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(raw));
        QCOMPARE(Snapshot(lookAlike), lookAlikeBefore);
        QCOMPARE(fixture_.Installation().IndexRecords().at(0).FolderName.Get(), std::string("bad-\xff\xfe"));
        QVERIFY(boxes.Requests.empty());
    }

    // Forms of a file URI that name a folder of this machine exactly.
    void fileUrisOfThisMachineAreTaken_data() {
        // The prefixes give an empty authority, localhost in mixed case, and the single-slash form
        // with bare LF line ends.
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("lineFeedOnly");
        QTest::newRow("file:///") << QByteArray("file://") << false;
        QTest::newRow("file://localhost/") << QByteArray("file://LocalHost") << false;
        QTest::newRow("file:/") << QByteArray("file:") << true;
    }
    void fileUrisOfThisMachineAreTaken() {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, lineFeedOnly);
        // The '#', ' ' and '%' in the name must be escaped, e.g. "Holiday #1 100%" becomes
        // "Holiday%20%231%20100%25", and the wizard must get the name back byte for byte.
        const std::string folder =
            std::filesystem::canonical(fixture_.Installation().MakeFolder("Holiday #1 100%", 1)).string();
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        DropUriList(zone,
                    prefix + QByteArray::fromStdString(folder).toPercentEncoding("/") + (lineFeedOnly ? "\n" : "\r\n"));
        const QPointer<TFrmLock> lock = OpenProtectWizard();
        QVERIFY(lock);
        QCOMPARE(lock->Folder(), folder);
        lock->close();
    }

    // A file URI whose path cannot be told exactly is refused with a message,
    // never guessed at; the folder it seems to name stays.
    void aNameThatCannotBeToldExactlyIsRefused_data() {
        // Each row puts the folder's path in place of %1; the %00, %G1 and %F after it are the
        // escapes under test.
        QTest::addColumn<QByteArray>("uri");
        QTest::newRow("an escaped NUL") << QByteArray("file://%1%00x");
        QTest::newRow("a broken escape") << QByteArray("file://%1%G1");
        QTest::newRow("a cut escape") << QByteArray("file://%1%F");
        QTest::newRow("a query") << QByteArray("file://%1?x");
        QTest::newRow("a fragment") << QByteArray("file://%1#x");
        QTest::newRow("another machine") << QByteArray("file://elsewhere.example%1");
    }
    void aNameThatCannotBeToldExactlyIsRefused() {
        QFETCH(QByteArray, uri);
        const std::string folder = std::filesystem::canonical(fixture_.Installation().MakeFolder("Taxes", 1)).string();
        MessageBoxRecorder boxes;
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        // replace changes uri in place; the result is one error box with the zone's caption, no
        // wizard, and the folder's files still there.
        DropUriList(zone, uri.replace("%1", QByteArray::fromStdString(folder)) + "\r\n");
        QCOMPARE(boxes.Requests.size(), std::size_t{1});
        QCOMPARE(boxes.Requests[0].Text,
                 QStringLiteral("The dropped folder's name cannot be read exactly, so it is not protected"));
        QCOMPARE(boxes.Requests[0].Caption, kCaption);
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
        QCOMPARE(OpenProtectWizard(), nullptr);
        QVERIFY(std::filesystem::exists(folder + "/file0.txt"));
    }

    // A wizard protects the folder it shows: a second drop while it is open
    // opens a wizard of its own and changes nothing in the first.
    void aSecondDropLeavesTheOpenWizardItsFolder() {
        const std::string first = std::filesystem::canonical(fixture_.Installation().MakeFolder("First", 2)).string();
        const std::string second = std::filesystem::canonical(fixture_.Installation().MakeFolder("Second", 3)).string();
        // Snapshot taken before anything is dropped, to show later that protecting the first
        // folder left the second untouched.
        const auto secondBefore = Snapshot(second);
        QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(first)});
        const QPointer<TFrmLock> firstLock = OpenProtectWizard();
        QVERIFY(firstLock);
        // The zone closes after handing a folder to a wizard, so a new zone is needed for the
        // second drop.
        QTRY_VERIFY(zone.isNull());
        zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(second)});
        QPointer<TFrmLock> secondLock;
        // OpenProtectWizard returns whichever visible wizard it meets first, so the second one is
        // found as the visible TFrmLock that is not firstLock.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* lock = qobject_cast<TFrmLock*>(widget); lock && lock->isVisible() && lock != firstLock) {
                secondLock = lock;
            }
        }
        QVERIFY(secondLock);
        QCOMPARE(secondLock->Folder(), second);
        QCOMPARE(firstLock->Folder(), first);
        QCOMPARE(firstLock->lblFolderName->toolTip(), QStringLiteral("First"));

        // Protecting through the first wizard removes "First" from its place, leaves "Second" as
        // it was, and writes exactly one index record, named First.
        QCOMPARE(ProtectThroughTheWizard(firstLock), QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(first));
        QCOMPARE(Snapshot(second), secondBefore);
        const std::vector<IndexRecord> records = fixture_.Installation().IndexRecords();
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].FolderName.Get(), std::string("First"));
        QVERIFY(secondLock);
        secondLock->close();
    }

    void refusedFoldersHideTheWindowWithTheirMessage_data() {
        // which picks the folder in the test body; the other columns are the expected message,
        // caption and icon.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("error");
        const QString location = QStringLiteral("Protected Data Location cannot be protected");
        const QString info = QStringLiteral("Information");
        QTest::newRow("system folder") << "system"
                                       << "System directory cannot be protected" << kCaption << false;
        QTest::newRow("the data location") << "data" << location << info << false;
        QTest::newRow("a folder holding it") << "holder" << location << info << false;
        QTest::newRow("the program folder") << "program" << location << info << false;
        QTest::newRow("no write access") << "locked"
                                         << "Don't have write permission at this location" << kCaption << true;
    }
    void refusedFoldersHideTheWindowWithTheirMessage() {
        QFETCH(QString, which);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(bool, error);
        // The sandbox holds the data location and the program folder.
        const std::string holder = std::filesystem::path(fixture_.Installation().DataLocation()).parent_path();
        std::string folder;
        // Declared before the zone and kept to the end of the test, so the flag is in force during
        // the drop.
        std::unique_ptr<ScopedInodeFlags> immutable;
        if (which == "system") {
            folder = "/usr";
        } else if (which == "data") {
            folder = fixture_.Installation().DataLocation();
        } else if (which == "holder") {
            folder = holder;
        } else if (which == "program") {
            folder = fixture_.Installation().ProgramFolderPath();
        } else {
            folder = fixture_.Installation().MakeFolder("Locked", 1);
            // Root may write anywhere but into an immutable folder.
            immutable = std::make_unique<ScopedInodeFlags>(folder, FS_IMMUTABLE_FL);
            // The test is skipped on file systems where the flag cannot be set, rather than
            // failing.
            if (!immutable->Set()) {
                QSKIP("this file system cannot make a folder immutable");
            }
        }
        MessageBoxRecorder boxes;
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(folder)});
        QCOMPARE(boxes.Requests.size(), std::size_t{1});
        QCOMPARE(boxes.Requests[0].Text, text);
        QCOMPARE(boxes.Requests[0].Caption, caption);
        QCOMPARE(boxes.Requests[0].Icon, error ? MessageIcon::Error : MessageIcon::Information);
        // These refusals hide the zone but keep it registered, unlike the two-folder case, which
        // leaves it visible.
        QVERIFY(zone && !zone->isVisible());
        QVERIFY(ZoneOpen());
        QCOMPARE(OpenProtectWizard(), nullptr);
    }

    // A folder inside the data location is not refused by the zone: no message is raised and the
    // wizard opens, which is left to judge it.
    void aFolderInsideTheDataLocationIsLeftToTheWizard() {
        MessageBoxRecorder boxes;
        const std::string inner = fixture_.Installation().DataLocation() + "/inner";
        std::filesystem::create_directory(inner);
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        Drop(zone, {QString::fromStdString(inner)});
        QVERIFY(boxes.Requests.empty());
        QVERIFY(OpenProtectWizard() != nullptr);
    }

    void withSmartProtectionTheSmartKeyWizardIsAsked() {
        // Same copy-and-assign pattern as SetTimeout, here turning on SmartProtection.
        TAppSettings settings = CurrentSettings();
        settings.SmartProtection = true;
        CurrentSettings() = settings;
        MessageBoxRecorder boxes;
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        const std::string folder = fixture_.Installation().MakeFolder("Keyed", 1);
        Drop(zone, {QString::fromStdString(folder)});
        // The administrator chose smart keys: no password wizard is offered.
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(OpenProtectWizard(), nullptr);
        const QPointer<TFrmSmartLock> smartLock = OpenProtectWizard<TFrmSmartLock>();
        QVERIFY(smartLock);
        // The smart wizard gets the canonical path and the zone closes, as with the password
        // wizard.
        QCOMPARE(smartLock->Folder(), std::filesystem::canonical(folder).string());
        QVERIFY(!ZoneOpen());
    }

    // Three ticks pass, then a click in the middle of the logo closes the zone. The next zone
    // starts with TimeoutTicks 0 and FadeLevel 100, so it again needs the full five ticks, and the
    // sixth starts the fade: the counts are not carried over from the closed window.
    void aClickClosesItAndTheNextOneHasItsWholeTimeOut() {
        QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        QVERIFY(QTest::qWaitForWindowExposed(zone));
        for (int tick = 0; tick < 3; ++tick) {
            zone->timerTimeOutTimer();
        }
        QTest::mouseClick(zone->imgCredentialLogo, Qt::LeftButton, Qt::NoModifier, QPoint(45, 45));
        QVERIFY(!ZoneOpen());
        QTRY_VERIFY(zone.isNull());

        zone = new TFrmDropZone();
        zone->show();
        QCOMPARE(zone->TimeoutTicks, 0);
        QCOMPARE(zone->FadeLevel, 100);
        for (int tick = 0; tick < 5; ++tick) {
            zone->timerTimeOutTimer();
        }
        QVERIFY(!zone->timerFade->isActive());
        zone->timerTimeOutTimer();
        QVERIFY(zone->timerFade->isActive());
    }

    void draggingByTheLogoMovesItAndDoesNotClose() {
        const QPointer<TFrmDropZone> zone = new TFrmDropZone();
        zone->show();
        QVERIFY(QTest::qWaitForWindowExposed(zone));
        const QPoint start = zone->pos();
        QLabel* logo = zone->imgCredentialLogo;
        // Press, two moves with the left button held and a release, all in logo coordinates with
        // global positions from mapToGlobal.
        QTest::mousePress(logo, Qt::LeftButton, Qt::NoModifier, QPoint(45, 45));
        // The first move is 60 right and 30 down from the press point.
        QMouseEvent move(QEvent::MouseMove, QPointF(45, 45) + QPointF(60, 30), logo->mapToGlobal(QPointF(105, 75)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(logo, &move);
        // (125, 85) lies outside the 90 by 90 logo, but sendEvent delivers it to the logo anyway.
        QMouseEvent further(QEvent::MouseMove, QPointF(125, 85), logo->mapToGlobal(QPointF(125, 85)), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(logo, &further);
        QTest::mouseRelease(logo, Qt::LeftButton, Qt::NoModifier, QPoint(125, 85));
        QVERIFY(zone && zone->isVisible());
        QVERIFY(ZoneOpen());
        // The window has moved, stays visible and registered: a drag does not count as the click
        // that closes it.
        QVERIFY(zone->pos() != start);
    }

private:
    // Started in init and ended in cleanup for each test; it also supplies the installation
    // sandbox that the folders are made in.
    GuiTestFixture fixture_;
};

// Registers the suite under its name with the GUI test main.
static RegisterSuite<DropZoneTest> registerDropZoneTest("DropZoneTest");

#include "DropZoneTest.moc"
