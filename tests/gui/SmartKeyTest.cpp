// The smart-key windows on drives of a umockdev testbed: the list follows
// real uevents, and each window runs its real engine on folders made here.
// Runs under umockdev-wrapper.
#include "GuiTestMain.h"
#include "SmartKeyTestSupport.h"
#include "WizardTestSupport.h"
#include "crypto/Cipher.h"
#include "store/AppSettings.h"
#include "system/File.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmSmartExport.h"
#include "wizards/FrmSmartImport.h"
#include "wizards/FrmSmartLock.h"
#include "wizards/FrmSmartUnlock.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::test;

namespace {

// The volume UUIDs of sticks A and B. A stick's smart-key id is the MD5 hex of its UUID with the
// dash dropped, so "1A2B-3C4D" is checked as Md5Hex("1A2B3C4D").
const std::string kUuidA = "1A2B-3C4D";
const std::string kUuidB = "5E6F-7A8B";

// Returns the column-0 text of each top-level row in list order. The tests compare this list
// whole, so both the order and the absence of extra rows count.
QStringList Rows(const QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        rows << list->topLevelItem(i)->text(0);
    }
    return rows;
}

// Selects the row of mount point as a click would.
bool Pick(TSmartKeyWizard* window, const std::string& mount) {
    for (int i = 0; i < window->lvDatabase->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = window->lvDatabase->topLevelItem(i);
        if (row->text(0) == QString::fromStdString(mount)) {
            window->lvDatabase->setCurrentItem(row);
            return row->isSelected();
        }
    }
    return false;
}

// A folder "Holiday Photos" and two sticks, A and B; the folder protected
// with stick A through the protect window when protect() is called.
// A record of a folder of this name, for a window that only shows it.
ChosenRecord Named(const std::string& folderName) {
    ChosenRecord chosen;
    chosen.Record.FolderName.Set(folderName);
    chosen.Number = 1;
    return chosen;
}

// Members are initialised in declaration order, and each one uses an earlier one. The drives exist
// before the sticks are plugged, and the sandbox exists before the folder is made and snapshotted.
// Reordering these fields would use an object before it is built.
struct SmartCase {
    SmartDrives drives;
    // Stick A goes on letter b and stick B on letter c; the mount point returned is what Pick
    // looks for.
    std::string keyA = drives.Plug('b', "KEYA", kUuidA);
    std::string keyB = drives.Plug('c', "KEYB", kUuidB);
    Sandbox sandbox;
    std::string folder = sandbox.MakeFolder("Holiday Photos", 9, 3000);
    // A content map of the folder taken before protection; after an unlock it is compared with the
    // restored copy to prove a byte-for-byte round trip.
    std::map<std::string, std::string> original = Snapshot(folder);
    std::string documents = sandbox.Path("Documents");
    std::string exports = sandbox.Path("Exports");
    // Container path, record and storage name stay empty until Protect fills them.
    std::string container;
    ChosenRecord chosen;
    std::string newStorageName;

    // Both folders are created up front. std::filesystem::is_empty throws on a missing path, so
    // the exports check in the damaged-marker test needs the folder to exist.
    SmartCase() {
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(exports);
    }

    // Runs the lock window on stick A and returns the status that run records, or a short reason
    // when no window run happened. The record is loaded only after btnNext, because the index
    // holds no record before protection. Pointing DocumentsFolder at documents afterwards makes
    // later unlocks restore there.
    QString Protect() {
        ProgressRun run;
        TFrmSmartLock window(nullptr, std::filesystem::canonical(folder).string());
        window.show();
        if (!Pick(&window, keyA)) {
            return QStringLiteral("stick A not listed");
        }
        ClickButton(&window, QStringLiteral("btnNext"));
        // Read right after the click, so it names the container this run made; one test checks it
        // against the container file name.
        newStorageName = window.NewStorageName();
        if (!ChooseRecord(sandbox, 1, chosen)) {
            return run.Status + QStringLiteral(" (no record)");
        }
        container = chosen.Record.StoragePath.Get();
        DocumentsFolder() = documents;
        return run.Status;
    }
};

// Flips one bit of the stored Marker; the header still decrypts, with its
// signature whole, since the cipher runs in OFB mode.
bool DamageMarker(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The byte's file offset is the header's offset plus the Marker field's offset inside
    // StorageHeader.
    const auto at = static_cast<std::streamoff>(kHeaderOffset + offsetof(StorageHeader, Marker));
    char byte = 0;
    file.seekg(at);
    file.read(&byte, 1);
    // XOR with 0x01 flips only the lowest bit.
    byte = static_cast<char>(byte ^ 0x01);
    // A stream that switches from reading to writing must be repositioned in between, so the seekp
    // is required even though the position is unchanged.
    file.seekp(at);
    file.write(&byte, 1);
    // False if any of the seek, read or write steps failed.
    return file.good();
}

} // namespace

class SmartKeyTest : public QObject {
    Q_OBJECT

private slots:
    // The skip comes before fixture_.Begin(), so a skipped test never starts the fixture.
    void init() {
        if (!SmartDrives::Available()) {
            QSKIP("needs umockdev-wrapper (run through ctest): the drives are faked by umockdev");
        }
        fixture_.Begin();
    }

    void cleanup() { fixture_.End(); }

    void aKeyPluggedInIsListedAtShowAndTheListFollowsTheDevices() {
        SmartDrives drives;
        (void)drives.Plug('a', "INTERNAL", "0011-2233", false);
        const std::string keyA = drives.Plug('b', "KEYA", kUuidA);
        TFrmSmartUnlock window(nullptr, Named("Holiday Photos"));
        window.show();
        QCOMPARE(Rows(window.lvDatabase), QStringList{QString::fromStdString(keyA)});
        // Showing the window selects nothing, even when only one key is listed.
        QVERIFY(window.lvDatabase->selectedItems().isEmpty());

        const std::string keyB = drives.Plug('c', "KEYB", kUuidB);
        // The window learns of the new stick only through the uevent, hence the polling compare
        // with a 5 s limit rather than an immediate check.
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window.lvDatabase),
                                  (QStringList{QString::fromStdString(keyA), QString::fromStdString(keyB)}), 5000);
        drives.Unplug('c');
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window.lvDatabase), QStringList{QString::fromStdString(keyA)}, 5000);
        // A fixed disk that comes is no key either.
        (void)drives.Plug('d', "USBDISK", "4444-5555", false);
        drives.Unplug('b');
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window.lvDatabase), QStringList{}, 5000);
    }

    // The "which" column picks both the window built in the switch and its entry in the kinds
    // array, so its values 0 to 3 must keep the same order in both places.
    void eachWindowIsBuiltFromItsTable_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        // Tab from the list, in the order the controls are seen.
        QTest::addColumn<QStringList>("tabs");
        // The lock row has no btnBack in its tab list, because the lock window hides that button.
        QTest::newRow("lock") << 0 << QStringLiteral("Data Encryption Module") << QStringLiteral("Encrypt Folder - ")
                              << QStringLiteral("btnNext") << QStringLiteral("Lock")
                              << QStringList{"btnNext", "btnCancel", "lvDatabase"};
        QTest::newRow("unlock") << 1 << QStringLiteral("Data Decryption Module") << QStringLiteral("Decrypt Folder - ")
                                << QStringLiteral("btnNext") << QStringLiteral("UnLock")
                                << QStringList{"btnBack",        "btnNext",   "btnCancel",
                                               "edtDestination", "btnBrowse", "lvDatabase"};
        QTest::newRow("export") << 2 << QStringLiteral("Storage Export Module") << QStringLiteral("Export Folder - ")
                                << QStringLiteral("btnExport") << QStringLiteral("Export")
                                << QStringList{"btnBack",   "btnExport", "btnCancel", "edtExport",
                                               "btnBrowse", "chkDelete", "lvDatabase"};
        QTest::newRow("import") << 3 << QStringLiteral("Storage Import Module") << QStringLiteral("Import Folder - ")
                                << QStringLiteral("btnImport") << QStringLiteral("Import")
                                << QStringList{"btnBack", "btnImport", "btnCancel", "lvDatabase"};
    }

    void eachWindowIsBuiltFromItsTable() {
        QFETCH(int, which);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(QStringList, tabs);
        SmartDrives drives;
        (void)drives.Plug('b', "KEYA", kUuidA);
        ExportLocation() = "/tmp";
        ImportJob importJob;
        importJob.FolderName = "Taxes";
        // The lock window is given a real folder named Taxes, while the other three get a record
        // or job carrying the same name, so every row can expect lblFolderName to read "Taxes".
        const TempDir dir;
        std::filesystem::create_directory(dir / "Taxes");
        std::unique_ptr<TSmartKeyWizard> window;
        switch (which) {
        case 0:
            window = std::make_unique<TFrmSmartLock>(nullptr, dir / "Taxes");
            break;
        case 1:
            window = std::make_unique<TFrmSmartUnlock>(nullptr, Named("Taxes"));
            break;
        case 2:
            window = std::make_unique<TFrmSmartExport>(nullptr, Named("Taxes"));
            break;
        default:
            window = std::make_unique<TFrmSmartImport>(nullptr, importJob);
            break;
        }
        window->show();
        QCOMPARE(window->lblLoginConsole->text(), title);
        QCOMPARE(window->lblFolder->text(), folder);
        QCOMPARE(window->lblFolderName->text(), QStringLiteral("Taxes"));
        QCOMPARE(window->lblListCaption->text(), QStringLiteral("List of Smart Keys Available"));
        QCOMPARE(window->lvDatabase->headerItem()->text(0), QStringLiteral("Drive"));
        QCOMPARE(window->lvDatabase->columnWidth(0), 548);
        QCOMPARE(window->lvDatabase->accessibleName(), QStringLiteral("List of Smart Keys Available"));
        QCOMPARE(window->lvDatabase->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!window->lvDatabase->header()->sectionsClickable());
        QCOMPARE(window->lblError1->text(),
                 QStringLiteral("Warning : Re-Formatting a Drive will make the Protected Storage inaccessible"));
        QVERIFY(window->lblError1->font().bold());
        auto* button = window->findChild<QPushButton*>(action);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isDefault());
        QCOMPARE(window->btnCancel->text(), QStringLiteral("Cancel"));
        // The expected visibility is computed: btnBack is hidden only for the lock window (which
        // == 0).
        QCOMPARE(window->btnBack->isHidden(), which == 0);
        QCOMPARE(window->focusWidget(), static_cast<QWidget*>(window->lvDatabase));
        // Walks as many tab stops as the row lists, starting from the focused list, and expects
        // exactly that sequence.
        const std::vector<QString> walked = TabWalk(window.get(), static_cast<int>(tabs.size()));
        QCOMPARE(QStringList(walked.begin(), walked.end()), tabs);
        // Every control fits the window and stays clear of the buttons.
        for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(QRect(0, 0, TTBaseForm::kWidth, TTBaseForm::kHeight).contains(control->geometry()),
                     qPrintable(control->objectName()));
        }
        QVERIFY(window->lblError1->geometry().bottom() < window->btnCancel->y());
        // The warning is read whole, within the window's borders.
        QVERIFY(window->lblError1->fontMetrics().horizontalAdvance(window->lblError1->text()) <=
                window->lblError1->width());
        QVERIFY(window->lblError1->geometry().right() < TTBaseForm::kWidth - 6);
        const WindowKind kinds[] = {WindowKind::TFrmSmartLock, WindowKind::TFrmSmartUnlock, WindowKind::TFrmSmartExport,
                                    WindowKind::TFrmSmartImport};
        // Showing the window records it in the registry, under its kind and with this very widget
        // as the handle.
        QVERIFY(WindowRegistry(kinds[which]).Open);
        QCOMPARE(WindowRegistry(kinds[which]).Handle.data(), static_cast<QWidget*>(window.get()));
    }

    // The wizard protects the folder it was opened for; a folder chosen
    // elsewhere while it is open (a second drop) is left alone.
    void theWizardProtectsTheFolderItWasOpenedFor() {
        SmartCase it;
        // A second folder made next to the protected one; it is snapshotted so the test can prove
        // the run leaves it untouched.
        const std::string other = std::filesystem::canonical(it.sandbox.MakeFolder("Other", 2)).string();
        const auto otherBefore = Snapshot(other);
        ProgressRun run;
        // The window is given the canonical path, as the start-up path hands it over.
        TFrmSmartLock window(nullptr, std::filesystem::canonical(it.folder).string());
        window.show();
        QVERIFY(Pick(&window, it.keyA));
        ClickButton(&window, QStringLiteral("btnNext"));
        QCOMPARE(run.Status, QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(it.folder));
        QCOMPARE(Snapshot(other), otherBefore);
        const std::vector<IndexRecord> records = it.sandbox.IndexRecords();
        // Exactly one index record is expected, which shows the second folder was not protected as
        // well.
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].FolderName.Get(), std::string("Holiday Photos"));
    }

    // The container is named by the GUID alone and its header, read on its
    // own, holds the drive's identity and the placeholders; only that drive
    // unlocks it, and the folder comes back byte for byte.
    void protectWithOneDriveAndUnlockOnlyWithIt() {
        SmartCase it;
        QCOMPARE(it.Protect(), QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(it.folder));
        const std::string name = std::filesystem::path(it.container).filename().string();
        // The container file name is 38 characters long and has no dot, so it carries no
        // extension.
        QCOMPARE(name.size(), std::size_t(38));
        QCOMPARE(name.find('.'), std::string::npos);
        QCOMPARE(it.newStorageName, name);
        QCOMPARE(std::filesystem::path(it.container).parent_path().string(), it.sandbox.DataLocation());
        StorageHeader header{};
        QVERIFY(ReadStorageHeader(it.container, header));
        // The stored key id is derived from stick A's UUID with its dash dropped, not from its
        // label or mount point.
        QCOMPARE(header.SmartKeyId.Get(), Md5Hex("1A2B3C4D"));
        QCOMPARE(header.UserId.Get(), std::string(SmartUserIdPlaceholder));
        QCOMPARE(header.Password.Get(), std::string(SmartPasswordPlaceholder));
        QCOMPARE(header.RecoveryKey.Get(), std::string(NoRecoveryMarker));
        QCOMPARE(header.ProtectionKind, std::int32_t(PROTECTION_SMART_KEY));
        QCOMPARE(it.chosen.Record.ProtectionKind, std::int32_t(PROTECTION_SMART_KEY));

        // One recorder covers both unlock attempts. The later count of one box therefore shows
        // that the successful unlock raised no message.
        MessageBoxRecorder boxes;
        {
            // Scoped so that a progress window opening for the wrong key would be caught. The
            // scope ends before ProgressRun, so the real run below is allowed to show its progress
            // window.
            Unexpected<TFrmProgress> progress;
            TFrmSmartUnlock window(nullptr, it.chosen);
            window.show();
            QVERIFY(Pick(&window, it.keyB));
            ClickButton(&window, QStringLiteral("btnNext"));
            QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("Invalid Smart Key Found")});
            QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Corvane"));
            QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Error);
            QCOMPARE(progress.Shown, 0);
            // After a wrong key the window stays open for another pick.
            QVERIFY(window.isVisible());
        }
        Console console;
        ProgressRun run;
        // The callback is registered before OpenChildWindow, so it is waiting when the unlock
        // window turns modal. Return pressed on the list stands in for clicking btnNext.
        WhenModal<TFrmSmartUnlock>([&](TFrmSmartUnlock* window) {
            QVERIFY(Pick(window, it.keyA));
            QTest::keyClick(window->lvDatabase, Qt::Key_Return);
        });
        OpenChildWindow<TFrmSmartUnlock>(&console.Window, it.chosen);
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        QCOMPARE(run.Unprotect.SmartKeyId, Md5Hex("1A2B3C4D"));
        QCOMPARE(run.Unprotect.UserId, std::string(SmartUserIdPlaceholder));
        // The destination is the folder set by Protect through DocumentsFolder.
        QCOMPARE(run.Unprotect.TargetFolder, it.documents);
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        QCOMPARE(Snapshot(it.documents + "/Holiday Photos"), it.original);
        // A successful unlock removes the folder's record from the index.
        QVERIFY(it.sandbox.IndexRecords().empty());
    }

    void aDriveThatCannotServeGivesNoKeyMessage() {
        SmartDrives drives;
        (void)drives.Plug('b', "KEYA", kUuidA);
        // Plugging and then unplugging leaves the testbed with no key, so the window opens to an
        // empty list.
        drives.Unplug('b');
        Sandbox sandbox;
        const std::string folder = sandbox.MakeFolder("Taxes", 1);
        MessageBoxRecorder boxes;
        Unexpected<TFrmProgress> progress;
        TFrmSmartLock window(nullptr, folder);
        window.show();
        // No drive at all.
        QCOMPARE(window.lvDatabase->topLevelItemCount(), 0);
        ClickButton(&window, QStringLiteral("btnNext"));
        QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("No Valid SmartKey Found in System")});
        // The no-key message has its own caption and an Information icon, unlike the Error icon
        // used for a wrong key.
        QCOMPARE(boxes.Requests[0].Caption, QStringLiteral("Smart Keys"));
        QCOMPARE(boxes.Requests[0].Icon, MessageIcon::Information);
        // A drive, but none picked: nothing.
        (void)drives.Plug('c', "KEYB", kUuidB);
        QTRY_COMPARE_WITH_TIMEOUT(window.lvDatabase->topLevelItemCount(), 1, 5000);
        ClickButton(&window, QStringLiteral("btnNext"));
        // With no row picked, btnNext raises no message, so the count stays at one.
        QCOMPARE(boxes.Requests.size(), std::size_t(1));
        // The picked drive went without the list hearing of it: no identity,
        // so no key, and nothing empty goes into a container.
        QVERIFY(Pick(&window, drives.MountPoint('c')));
        // No uevent is sent, so the row stays listed while the drive's identity can no longer be
        // read.
        drives.VanishSilently('c');
        ClickButton(&window, QStringLiteral("btnNext"));
        QCOMPARE(boxes.Requests.size(), std::size_t(2));
        QCOMPARE(boxes.Requests[1].Text, QStringLiteral("No Valid SmartKey Found in System"));
        QCOMPARE(progress.Shown, 0);
        QVERIFY(window.isVisible());
        // An empty data location shows that no container was written from a missing identity.
        QVERIFY(std::filesystem::is_empty(sandbox.DataLocation()));
        QVERIFY(std::filesystem::exists(folder));
    }

    // A header that reads but whose Marker is damaged is passed over without a
    // word by unlock, export and import alike.
    void aDamagedMarkerIsIgnoredSilently() {
        SmartCase it;
        QCOMPARE(it.Protect(), QStringLiteral("Protected Successfully"));
        const std::string bytes = ReadFile(it.container);
        QVERIFY(DamageMarker(it.container));
        StorageHeader header{};
        // The header still reads after the damage; only the Marker comparison tells it apart from
        // an intact one.
        QVERIFY(ReadStorageHeader(it.container, header));
        QVERIFY(header.Marker.Get() != std::string(kMarker));
        ExportLocation() = it.exports;
        ImportJob importJob;
        // The import job points straight at the damaged container.
        importJob.ImportPath = it.container;
        MessageBoxRecorder boxes;
        Unexpected<TFrmProgress> progress;
        TFrmSmartUnlock unlock(nullptr, it.chosen);
        TFrmSmartExport exporter(nullptr, it.chosen);
        TFrmSmartImport importer(nullptr, importJob);
        // Each window is paired with the button that starts its work.
        const std::vector<std::pair<TSmartKeyWizard*, QString>> windows{
            {&unlock, "btnNext"}, {&exporter, "btnExport"}, {&importer, "btnImport"}};
        // All three run in turn against the same recorder and progress guard, so the checks below
        // cover all of them together.
        for (const auto& [window, action] : windows) {
            window->show();
            QVERIFY(Pick(window, it.keyA));
            ClickButton(window, action);
            QVERIFY(window->isVisible());
        }
        QVERIFY(boxes.Requests.empty());
        QCOMPARE(progress.Shown, 0);
        // Nothing was exported, the record is still indexed and nothing was restored to Documents.
        QVERIFY(std::filesystem::is_empty(it.exports));
        QCOMPARE(it.sandbox.IndexRecords().size(), std::size_t(1));
        QVERIFY(!std::filesystem::exists(it.documents + "/Holiday Photos"));
    }

    // Exported with removal and imported again through the first import
    // step, the container opens with its drive and gives the folder back.
    void exportAndImportFollowTheKey() {
        SmartCase it;
        QCOMPARE(it.Protect(), QStringLiteral("Protected Successfully"));
        // The container bytes kept here are later compared with both the exported file and the
        // re-imported container.
        const std::string bytes = ReadFile(it.container);
        MessageBoxRecorder boxes;
        // The recorder answers browse dialogs from its queue, so an answer must be pushed before
        // the Browse click that consumes it.
        BrowseRecorder browse;
        {
            Console console;
            ProgressRun run;
            WhenModal<TFrmSmartExport>([&](TFrmSmartExport* window) {
                // Opened as a child window, the export window puts focus on btnBrowse first,
                // because no destination is set yet.
                QCOMPARE(window->focusWidget(), static_cast<QWidget*>(window->btnBrowse));
                // No destination yet: refused, nothing runs.
                ClickButton(window, QStringLiteral("btnExport"));
                QCOMPARE(Texts(boxes), std::vector<QString>{QStringLiteral("Select a location to export to")});
                browse.Answers.push_back(it.exports);
                ClickButton(window, QStringLiteral("btnBrowse"));
                QCOMPARE(window->edtExport->text(), QString::fromStdString(it.exports));
                // Checking chkDelete is what makes the run below report RemoveAfterExport.
                window->chkDelete->setChecked(true);
                // The wrong stick is tried first; its refusal leaves the window open for the right
                // one.
                QVERIFY(Pick(window, it.keyB));
                ClickButton(window, QStringLiteral("btnExport"));
                QCOMPARE(boxes.Requests.back().Text, QStringLiteral("Invalid Smart Key Found"));
                QVERIFY(Pick(window, it.keyA));
                ClickButton(window, QStringLiteral("btnExport"));
            });
            OpenChildWindow<TFrmSmartExport>(&console.Window, it.chosen);
            QCOMPARE(run.Status, QStringLiteral("Exported Successfully"));
            // The export target is the chosen folder plus the protected folder's name.
            QCOMPARE(run.Export.ExportPath, it.exports + "/Holiday Photos");
            QVERIFY(run.Export.RemoveAfterExport);
        }
        QVERIFY(it.sandbox.IndexRecords().empty());
        // With removal on, both the index record and the container file are gone after the export.
        QVERIFY(!std::filesystem::exists(it.container));
        const std::string exported = it.exports + "/Holiday Photos";
        // The exported file is the container copied byte for byte under the folder's name.
        QCOMPARE(ReadFile(exported), bytes);

        // An unreadable file in the import step is named as such.
        {
            ImportJob missing;
            // A path inside the sandbox where no file was made.
            missing.ImportPath = it.sandbox.Path("nothing-here");
            TFrmSmartImport window(nullptr, missing);
            window.show();
            QVERIFY(Pick(&window, it.keyA));
            ClickButton(&window, QStringLiteral("btnImport"));
            QCOMPARE(boxes.Requests.back().Text, QStringLiteral("Invalid Import File"));
            QCOMPARE(boxes.Requests.back().Caption, QStringLiteral("Smart Keys"));
            QCOMPARE(boxes.Requests.back().Icon, MessageIcon::Information);
        }

        // The box count before the import, used to prove the import added no message.
        const std::size_t boxesBefore = boxes.Requests.size();
        browse.Answers.push_back(exported);
        {
            Console console;
            ProgressRun run;
            // The import window's callback is registered inside the helper's callback, so it is
            // waiting when the helper's Browse click opens the import window with the queued
            // answer.
            WhenModal<TFrmImportHelper>([&](TFrmImportHelper* helper) {
                WhenModal<TFrmSmartImport>([&](TFrmSmartImport* window) {
                    // The import window takes the folder name from the exported file's name.
                    QCOMPARE(window->lblFolderName->text(), QStringLiteral("Holiday Photos"));
                    QVERIFY(Pick(window, it.keyA));
                    ClickButton(window, QStringLiteral("btnImport"));
                });
                ClickButton(helper, QStringLiteral("btnBrowse"));
            });
            OpenChildWindow<TFrmImportHelper>(&console.Window);
            QCOMPARE(run.Status, QStringLiteral("Imported Successfully"));
            QCOMPARE(run.Import.ImportPath, exported);
        }
        QCOMPARE(boxes.Requests.size(), boxesBefore);
        // Record number 1 is reloaded, since the import made a new record and container.
        QVERIFY(ChooseRecord(it.sandbox, 1, it.chosen));
        QCOMPARE(it.chosen.Record.ProtectionKind, std::int32_t(PROTECTION_SMART_KEY));
        QCOMPARE(ReadFile(it.chosen.Record.StoragePath.Get()), bytes);

        DocumentsFolder() = it.documents;
        Console console;
        ProgressRun run;
        QString destinationShown;
        WhenModal<TFrmSmartUnlock>([&](TFrmSmartUnlock* window) {
            destinationShown = window->edtDestination->text();
            // The destination field is shown but cannot be edited.
            QVERIFY(window->edtDestination->isReadOnly());
            QVERIFY(Pick(window, it.keyA));
            ClickButton(window, QStringLiteral("btnNext"));
        });
        OpenChildWindow<TFrmSmartUnlock>(&console.Window, it.chosen);
        // The window showed where the folder went.
        QCOMPARE(destinationShown, QString::fromStdString(it.documents));
        QCOMPARE(run.Status, QStringLiteral("Unlocked Successfully"));
        QCOMPARE(Snapshot(it.documents + "/Holiday Photos"), it.original);
    }

    void backAndCancelTellTheOpener_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("cancelled");
        // The cancelled column is the flag each button must leave set: false for back and true for
        // cancel.
        QTest::newRow("back") << "btnBack" << false;
        QTest::newRow("cancel") << "btnCancel" << true;
    }

    void backAndCancelTellTheOpener() {
        QFETCH(QString, button);
        QFETCH(bool, cancelled);
        SmartDrives drives;
        TFrmSmartExport window(nullptr, Named("Taxes"));
        // The flag starts at the opposite of the expected value, so the final compare proves the
        // button set it.
        window.SetChainCancelled(!cancelled);
        window.show();
        QVERIFY(WindowRegistry(WindowKind::TFrmSmartExport).Open);
        ClickButton(&window, button);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.ChainCancelled(), cancelled);
        // Closing the window also clears it from the registry.
        QVERIFY(!WindowRegistry(WindowKind::TFrmSmartExport).Open);
    }

private:
    GuiTestFixture fixture_;
};

// Registers the suite under this name with the GUI test main.
static RegisterSuite<SmartKeyTest> registerSmartKeyTest("SmartKeyTest");

#include "SmartKeyTest.moc"
