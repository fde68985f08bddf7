/*
 * Tests what the main window does at start-up with each kind of command line: help and version
 * answers, no argument, tray start with a broken config file, every refusal of a direct protect,
 * and protect runs through the wizard. Installed lays out a program folder and saves encrypted
 * settings, and Start builds TFrmMain from the arguments and that folder. A polling timer catches
 * the password wizard when it turns modal and cancels it, while a recorder collects every message
 * box. Settings must be saved before Start, because only the written config.db reaches the
 * program.
 */
#include "ChildProcessSupport.h"
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "WizardTestSupport.h"
#include "shell/FrmMain.h"
#include "storage/OperationChecks.h"
#include "storage/Worker.h"
#include "store/Installation.h"
#include "ui/GuiDispatcher.h"
#include "ui/WindowChain.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmProgress.h"
#include "wizards/FrmSmartLock.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// These expected texts use \r as their line break, and message boxes are compared against them
// text for text.
const QString kEmptyLocation = QStringLiteral(
    "Protected Data Location cannot be Empty\rPlease select a location in settings to keep the protected data");
const QString kIsLocation = QStringLiteral("Protected Data Location cannot be protected");
const QString kLocationMissing = QStringLiteral("Protected Data Location doesn't exists anymore");
const QString kSystemFolder = QStringLiteral("System Folders cannot be protected");
const QString kNoWrite = QStringLiteral("Don't have write permission at specified location\rIf you are the owner of "
                                        "this folder,then please add the appropriate permission and then continue");

// An installation as corvane-cli init leaves it: the installation file and
// config.db beside the program, with the settings given.
class Installed : public Sandbox {
public:
    // Writes the installation file beside the program and prepares settings whose data location is
    // the sandbox's own.
    Installed() {
        WriteFile(ProgramFolderPath() + "/corvane.conf", FormatInstallationText(TestInstallation()));
        Settings.DataLocation.Set(DataLocation());
        Settings.AfterProtectAction = 1;
    }

    // An in-memory copy; changes reach the program only through SaveSettings.
    TAppSettings Settings{};

    void SaveSettings() const {
        EncryptedSettings encrypted;
        // The settings are encrypted with the test installation's passphrase, so the program can
        // read them back. QVERIFY returns from this function at once if encryption fails, before
        // anything is written.
        QVERIFY(EncryptSettings(Settings, TestInstallation().SettingsPassPhrase, encrypted));
        WriteFile(ProgramFolderPath() + "/config.db", std::string(encrypted.begin(), encrypted.end()));
    }

    // Given to TFrmMain as the program path, so that the program finds its files in the program
    // folder.
    [[nodiscard]] std::string ExePath() const { return ProgramFolderPath() + "/corvane"; }
};

// Ended and ExitCode come from the main window right after it is constructed. The other fields are
// filled only when the password wizard opened.
struct StartResult {
    bool Ended = false;
    int ExitCode = -1;
    std::vector<MessageBoxRequest> Boxes;
    bool LockOpened = false;
    std::string Selected; // the folder the wizard was opened for
    QString ShownName;    // the folder name it showed
};

// Starts the program's main window with these arguments; a protect wizard
// that opens is cancelled at once. The watch runs only in the wizard's own
// loop, so a refusal, which runs none, ends without waiting for anything.
StartResult Start(const std::vector<std::string>& arguments, const std::string& exePath) {
    // Declared before main is built and read after it is destroyed, so boxes from the whole
    // start-up, teardown included, are counted.
    MessageBoxRecorder boxes;
    StartResult result;
    QTimer watch;
    watch.setInterval(10);
    // Every 10 ms it checks the active modal widget. The first visible TFrmLock has its folder and
    // shown name recorded, then it is cancelled and the watch stops.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* lock = qobject_cast<TFrmLock*>(QApplication::activeModalWidget());
        if (lock != nullptr && lock->isVisible()) {
            watch.stop();
            result.LockOpened = true;
            result.Selected = lock->Folder();
            result.ShownName = lock->lblFolderName->text();
            ClickButton(lock, QStringLiteral("btnCancel"));
        }
    });
    watch.start();
    {
        // Construction alone runs the start-up, so Ended and ExitCode are read at once, and the
        // scope closes the window before the boxes are copied.
        TFrmMain main(arguments, exePath);
        result.Ended = main.Ended();
        result.ExitCode = main.ExitCode();
    }
    result.Boxes = boxes.Requests;
    return result;
}

// Builds an argv-like list, with the program name first and the one argument second.
std::vector<std::string> Args(const std::string& argument) {
    return {"corvane", argument};
}

// True when no top-level widget is visible, including when there are none at all.
bool NoWindowShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            return false;
        }
    }
    return true;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_.Begin(); }

    void cleanup() { fixture_.End(); }

    void helpAndVersionAreAnsweredOnlyForTheExactOptions() {
        const std::optional<std::string> help = CommandLineInformation("--help");
        QVERIFY(help && help->starts_with("Usage: corvane [FOLDER"));
        const std::optional<std::string> version = CommandLineInformation("--version");
        QVERIFY(version && version->starts_with("corvane ") && version->ends_with("\n"));
        // Only the exact options get an answer: different case, a path prefix, a short form, a
        // trailing space, an empty string and an unknown option all get none.
        for (const char* other : {"--HELP", "./--help", "-h", "--version ", "", "-cbunmejqzxlmkn64"}) {
            QVERIFY2(!CommandLineInformation(other), other);
        }
    }

    void noArgumentEndsWithoutWindowOrMessage() {
        // Not even a missing installation is reported.
        for (const bool installed : {false, true}) {
            std::unique_ptr<Installed> sandbox;
            std::string exePath = "/nonexistent/corvane";
            if (installed) {
                sandbox = std::make_unique<Installed>();
                sandbox->SaveSettings();
                exePath = sandbox->ExePath();
            }
            const StartResult result = Start({"corvane"}, exePath);
            QVERIFY(result.Ended);
            QCOMPARE(result.ExitCode, 0);
            QVERIFY(result.Boxes.empty());
            QVERIFY(!result.LockOpened);
            QVERIFY(NoWindowShown());
        }
    }

    void theStopSwitchInOtherCaseIsAFolderPath() {
        Installed sandbox;
        sandbox.SaveSettings();
        // No such folder: direct protect ends without a message.
        const StartResult result = Start(Args("-BLCFOTFHI18"), sandbox.ExePath());
        QVERIFY(result.Ended);
        QCOMPARE(result.ExitCode, 1);
        QVERIFY(result.Boxes.empty());
        QVERIFY(!result.LockOpened);

        // A folder of that name in the working folder is the one protected.
        const std::string folder = std::filesystem::canonical(sandbox.MakeFolder("-BLCFOTFHI18", 1)).string();
        // The working folder is switched to the sandbox root so the relative argument resolves
        // there. It is restored before the result is checked, so a failing check cannot leave it
        // changed.
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(sandbox.Path(""))));
        const StartResult named = Start(Args("-BLCFOTFHI18"), sandbox.ExePath());
        QVERIFY(QDir::setCurrent(workingFolder));
        QVERIFY(named.LockOpened);
        QCOMPARE(named.Selected, folder);
    }

    void onlyTrayStartReportsUnreadableSettings() {
        Installed sandbox;
        sandbox.SaveSettings();
        // With readable settings, a tray start keeps running and shows no message.
        StartResult result = Start(Args(kTraySwitch), sandbox.ExePath());
        QVERIFY(!result.Ended);
        QVERIFY(result.Boxes.empty());

        // Garbage overwrites config.db, so the next start cannot decrypt its settings.
        WriteFile(sandbox.ProgramFolderPath() + "/config.db", "not a settings record");
        result = Start(Args(kTraySwitch), sandbox.ExePath());
        QVERIFY(result.Ended);
        QCOMPARE(result.ExitCode, 1);
        QCOMPARE(result.Boxes.size(), std::size_t{1});
        QCOMPARE(result.Boxes[0].Text, QStringLiteral("Invalid Config File! Re-Install Application"));
        QCOMPARE(result.Boxes[0].Caption, QStringLiteral("Corvane"));
        QCOMPARE(result.Boxes[0].Icon, MessageIcon::Error);

        // Only tray start says so; direct protect goes on with empty settings,
        // which have no data location.
        const std::string folder = sandbox.MakeFolder("Taxes", 1);
        // A direct protect with those same unreadable settings is stopped by the empty-location
        // check instead of the config message.
        result = Start(Args(folder), sandbox.ExePath());
        QVERIFY(result.Ended);
        QVERIFY(!result.LockOpened);
        QCOMPARE(result.Boxes.size(), std::size_t{1});
        QCOMPARE(result.Boxes[0].Text, kEmptyLocation);
        QVERIFY(std::filesystem::exists(folder));
    }

    // Every refusal of direct protect, in the order of its checks, with its
    // text, caption and icon; none opens the wizard.
    void directProtectRefusals_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("dataLocation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("errorIcon");
        // Paths: D the data location, R the sandbox (it holds D), F a folder.
        QTest::newRow("blank data location") << "F"
                                             << " \t " << kEmptyLocation << "Information" << false;
        QTest::newRow("the data location in other case") << "D-upper"
                                                         << "D" << kIsLocation << "Information" << false;
        QTest::newRow("the data location with a trailing separator") << "D/"
                                                                     << "D" << kIsLocation << "Information" << false;
        QTest::newRow("a folder holding the data location") << "R"
                                                            << "D" << kIsLocation << "Information" << false;
        QTest::newRow("the data location through ..") << "F/../data"
                                                      << "D" << kIsLocation << "Information" << false;
        QTest::newRow("a folder holding the program") << "R/program"
                                                      << "D" << kIsLocation << "Information" << false;
        QTest::newRow("data location missing") << "F"
                                               << "R/gone" << kLocationMissing << "Corvane" << true;
        QTest::newRow("folder missing") << "R/missing"
                                        << "D"
                                        << ""
                                        << "" << false;
        QTest::newRow("a link to a system folder") << "R/etc-link"
                                                   << "D" << kSystemFolder << "Corvane" << true;
        QTest::newRow("a system folder with a trailing separator") << "/usr/"
                                                                   << "D" << kSystemFolder << "Corvane" << true;
        QTest::newRow("a system folder through ..") << "/usr/bin/.."
                                                    << "D" << kSystemFolder << "Corvane" << true;
    }

    void directProtectRefusals() {
        QFETCH(QString, argument);
        QFETCH(QString, dataLocation);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(bool, errorIcon);
        Installed sandbox;
        const std::string folder = sandbox.MakeFolder("Taxes", 2);
        // Gives the "R/etc-link" row a link inside the sandbox that points at /etc.
        std::filesystem::create_directory_symlink("/etc", sandbox.Path("etc-link"));
        const std::string root = std::filesystem::path(sandbox.DataLocation()).parent_path().string();
        // A mark is replaced only when it is the first character. Once replaced, the text starts
        // with "/", so later marks in the loop no longer match. "D-upper" is handled first, as the
        // whole data location in upper case.
        auto expand = [&](std::string text) {
            if (text == "D-upper") {
                return QString::fromStdString(sandbox.DataLocation()).toUpper().toStdString();
            }
            for (const auto& [mark, path] :
                 {std::pair<char, std::string>{'D', sandbox.DataLocation()}, {'R', root}, {'F', folder}}) {
                if (!text.empty() && text[0] == mark) {
                    text = path + text.substr(1);
                }
            }
            return text;
        };
        // The data location is written before SaveSettings, so the program reads this row's value.
        sandbox.Settings.DataLocation.Set(expand(dataLocation.toStdString()));
        sandbox.SaveSettings();

        const StartResult result = Start(Args(expand(argument.toStdString())), sandbox.ExePath());
        QVERIFY(result.Ended);
        QCOMPARE(result.ExitCode, 1);
        QVERIFY(!result.LockOpened);
        if (message.isEmpty()) {
            QVERIFY(result.Boxes.empty());
        } else {
            QCOMPARE(result.Boxes.size(), std::size_t{1});
            QCOMPARE(result.Boxes[0].Text, message);
            QCOMPARE(result.Boxes[0].Caption, caption);
            QCOMPARE(result.Boxes[0].Icon, errorIcon ? MessageIcon::Error : MessageIcon::Information);
        }
        // In every row the Taxes folder is left in place.
        QVERIFY(std::filesystem::exists(folder));
    }

    void aFolderWithoutWriteAccessIsRefused() {
        Installed sandbox;
        sandbox.SaveSettings();
        const std::string folder = sandbox.MakeFolder("Locked", 1);
        // Root may write anywhere but into an immutable folder.
        const ScopedInodeFlags immutable(folder, FS_IMMUTABLE_FL);
        if (!immutable.Set()) {
            QSKIP("this file system cannot make a folder immutable");
        }
        const StartResult result = Start(Args(folder), sandbox.ExePath());
        QVERIFY(result.Ended);
        QVERIFY(!result.LockOpened);
        QCOMPARE(result.Boxes.size(), std::size_t{1});
        QCOMPARE(result.Boxes[0].Text, kNoWrite);
        QCOMPARE(result.Boxes[0].Caption, QStringLiteral("Corvane"));
        QCOMPARE(result.Boxes[0].Icon, MessageIcon::Error);
    }

    // With smart protection on, the folder goes to the smart-key wizard, never
    // to the password one.
    void smartProtectionOpensTheSmartKeyWizard() {
        Installed sandbox;
        sandbox.Settings.SmartProtection = true;
        sandbox.SaveSettings();
        const std::string folder = sandbox.MakeFolder("Taxes", 1);
        QString shownName;
        std::string selected;
        // Registered before Start. Start's own watch looks only for TFrmLock, so this callback is
        // what catches and cancels the smart-key wizard.
        WhenModal<TFrmSmartLock>([&](TFrmSmartLock* window) {
            shownName = window->lblFolderName->text();
            selected = window->Folder();
            ClickButton(window, QStringLiteral("btnCancel"));
        });
        const StartResult result = Start(Args(folder), sandbox.ExePath());
        QVERIFY(result.Ended);
        QCOMPARE(result.ExitCode, 0);
        // False here shows that the password wizard never opened.
        QVERIFY(!result.LockOpened);
        QVERIFY(result.Boxes.empty());
        QCOMPARE(shownName, QStringLiteral("Taxes"));
        QCOMPARE(selected, std::filesystem::canonical(folder).string());
        QVERIFY(std::filesystem::exists(folder));
    }

    // Quotes, a trailing separator, "." and ".." and a link all name the one
    // canonical folder the wizard protects.
    void theWizardGetsTheCanonicalFolder_data() {
        // In each form, %1 is the canonical folder, %2 a link to it and %3 a folder inside the
        // data location.
        QTest::addColumn<QString>("form");
        QTest::newRow("plain") << "%1";
        QTest::newRow("quoted") << "\"%1\"";
        QTest::newRow("trailing separators") << "%1//";
        QTest::newRow("dot and dot-dot") << "%1/./sub1/..";
        QTest::newRow("a link to it") << "%2";
        QTest::newRow("inside the data location") << "%3";
    }

    void theWizardGetsTheCanonicalFolder() {
        QFETCH(QString, form);
        Installed sandbox;
        sandbox.SaveSettings();
        std::string folder = std::filesystem::canonical(sandbox.MakeFolder("Tax Papers", 3)).string();
        std::filesystem::create_directory_symlink(folder, sandbox.Path("link"));
        const std::string inside = sandbox.DataLocation() + "/Inside";
        std::filesystem::create_directory(inside);
        // For the %3 row the expected folder becomes the one inside the data location, which is
        // accepted and opens the wizard.
        if (form == QStringLiteral("%3")) {
            folder = std::filesystem::canonical(inside).string();
        }
        const QString argument = QString(form)
                                     .replace(QStringLiteral("%1"), QString::fromStdString(folder))
                                     .replace(QStringLiteral("%2"), QString::fromStdString(sandbox.Path("link")))
                                     .replace(QStringLiteral("%3"), QString::fromStdString(inside));

        const StartResult result = Start(Args(argument.toStdString()), sandbox.ExePath());
        QVERIFY(result.LockOpened);
        QVERIFY(result.Boxes.empty());
        QCOMPARE(result.Selected, folder);
        QCOMPARE(result.ShownName.toStdString(), std::filesystem::path(folder).filename().string());
        QVERIFY(result.Ended);
        QCOMPARE(result.ExitCode, 0);
    }

    // The road of a protect request: start-up, wizard, progress window, Done;
    // the program then ends with the folder protected.
    void directProtectRunsToTheEnd() {
        Installed sandbox;
        sandbox.SaveSettings();
        const std::string folder = sandbox.MakeFolder("Photos", 6);
        QString status;
        bool wizardClosed = false;
        // The progress callback is registered inside the wizard's callback, before Return is
        // pressed, so it is waiting when the progress window opens.
        WhenModal<TFrmLock>([&](TFrmLock* lock) {
            for (const auto& [edit, text] : {std::pair{lock->edtUser, "alice"}, std::pair{lock->edtPassword, "secret"},
                                             std::pair{lock->edtConfirm, "secret"}}) {
                edit->setFocus();
                QTest::keyClicks(edit, QString::fromLatin1(text));
            }
            WhenModal<TFrmProgress>([&](TFrmProgress* progress) {
                // Waits up to kEngineLimitMs for the cancel button to read "Done". A timeout is
                // recorded in ModalFailures rather than failing inside the callback, and the click
                // below still runs so the window closes.
                if (!QTest::qWaitFor([&] { return progress->btnCancel->text() == QStringLiteral("Done"); },
                                     kEngineLimitMs)) {
                    ModalFailures().push_back(QStringLiteral("the protect never ended"));
                }
                // The status is read only after the engines have finished.
                WaitForEngines();
                status = progress->lblStatus->text();
                QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
            });
            QTest::keyClick(lock->edtConfirm, Qt::Key_Return);
            // Read after the key click returns, so it tells whether the wizard closed itself once
            // the progress window was done.
            wizardClosed = !lock->isVisible();
        });
        TFrmMain main(Args(folder), sandbox.ExePath());
        QVERIFY(main.Ended());
        QCOMPARE(main.ExitCode(), 0);
        QVERIFY(wizardClosed);
        QCOMPARE(status, QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(folder));
        const std::vector<IndexRecord> records = sandbox.IndexRecords();
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].FolderName.Get(), std::string("Photos"));
        // The container opens with the user and password typed into the wizard.
        QCOMPARE(CheckContainerCredentials(records[0].StoragePath.Get(), "alice", "secret"), HeaderCheck::Ok);
    }

    // A name that is no UTF-8 and its look-alike, the same name with U+FFFD
    // for each byte that is not: the folder named is the one protected and
    // erased, byte for byte, whichever of the two it is.
    void aNameThatIsNoUtf8IsProtectedAsItsOwnBytes_data() {
        QTest::addColumn<bool>("namesTheRawOne");
        QTest::newRow("bad-\\xff\\xfe named") << true;
        QTest::newRow("its look-alike named") << false;
    }

    void aNameThatIsNoUtf8IsProtectedAsItsOwnBytes() {
        QFETCH(bool, namesTheRawOne);
        Installed sandbox;
        sandbox.SaveSettings();
        // One folder name holds two bytes that are not valid UTF-8. The look-alike holds two
        // U+FFFD characters in their three-byte UTF-8 form, so the two names differ only in those
        // bytes.
        const std::string raw = sandbox.MakeFolder("bad-\xff\xfe", 2);
        const std::string lookAlike = sandbox.MakeFolder("bad-\xef\xbf\xbd\xef\xbf\xbd", 3);
        const std::string named = std::filesystem::canonical(namesTheRawOne ? raw : lookAlike).string();
        const std::string other = namesTheRawOne ? lookAlike : raw;
        // Whichever folder is not named is snapshotted, so the test can prove it survives
        // unchanged.
        const auto otherBefore = Snapshot(other);
        std::string wizardFolder;
        QString status;
        WhenModal<TFrmLock>([&](TFrmLock* lock) {
            wizardFolder = lock->Folder();
            status = ProtectThroughTheWizard(lock);
        });
        TFrmMain main(Args(named), sandbox.ExePath());
        QVERIFY(main.Ended());
        QCOMPARE(wizardFolder, named);
        QCOMPARE(status, QStringLiteral("Protected Successfully"));
        QVERIFY(!std::filesystem::exists(named));
        QCOMPARE(Snapshot(other), otherBefore);
        const std::vector<IndexRecord> records = sandbox.IndexRecords();
        QCOMPARE(records.size(), std::size_t{1});
        // The index stores the named folder's own name bytes, not the look-alike's.
        QCOMPARE(records[0].FolderName.Get(), std::filesystem::path(named).filename().string());
    }

private:
    GuiTestFixture fixture_;
};

static RegisterSuite<StartupTest> registerStartupTest("StartupTest");

#include "StartupTest.moc"
