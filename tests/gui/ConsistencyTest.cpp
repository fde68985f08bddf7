/*
 * Checks that the dialogs share one layout convention, each test running once per window that a
 * factory in the data table builds. Windows() fills the table with a MakeWindow factory and the
 * object name of the button expected beside Cancel. Each test fetches the factory and builds the
 * window for a folder made inside the fixture that init() begins and cleanup() ends, then shows
 * it. BottomRow picks out the visible direct-child buttons on Cancel's line, sorted left to right,
 * for the button-order and focus-order check. The caption test instead scans every label whose
 * buddy is a line edit.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include "access/FrmAuth.h"
#include "access/FrmDataManager.h"
#include "access/FrmForget.h"
#include "access/FrmSettingConsole.h"
#include "wizards/FrmExport.h"
#include "wizards/FrmImport.h"
#include "wizards/FrmImportHelper.h"
#include "wizards/FrmLock.h"
#include "wizards/FrmUnlock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

using MakeWindow = std::function<std::unique_ptr<QDialog>(const std::string& folder)>;

// A record chosen from the index, for the windows that act on one: folder Taxes, record number 1,
// every other field left at its default.
ChosenRecord Chosen() {
    ChosenRecord chosen;
    chosen.Record.FolderName.Set("Taxes");
    chosen.Number = 1;
    return chosen;
}

// The buttons along the bottom of window, left to right.
std::vector<QPushButton*> BottomRow(QDialog* window) {
    // Cancel anchors the row: a button belongs to it only at Cancel's y. Without a Cancel no
    // button qualifies, the row is empty, and the test's size check fails.
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("btnCancel"), Qt::FindDirectChildrenOnly);
    std::vector<QPushButton*> row;
    for (QPushButton* button : window->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isVisibleTo(window) drops buttons hidden in this window's current state, so a hidden
        // button at the same height is not counted.
        if (cancel != nullptr && button->y() == cancel->y() && button->isVisibleTo(window)) {
            row.push_back(button);
        }
    }
    // findChildren does not return buttons in screen order, so they are sorted by x to read the
    // row from left to right.
    std::sort(row.begin(), row.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return row;
}

} // namespace

// Lets QTest carry the factory in a data column; addColumn<MakeWindow> and QFETCH need the type
// registered.
Q_DECLARE_METATYPE(MakeWindow)

class ConsistencyTest : public QObject {
    Q_OBJECT

private slots:
    // init and cleanup wrap every data row, so each window is built in a fresh fixture.
    void init() { fixture_.Begin(true); }
    void cleanup() { fixture_.End(); }

    // Every window orders its buttons alike: Cancel at the right, the
    // window's action beside it, and the keyboard walks them as they stand.
    void cancelIsAtTheRightWithTheActionBesideIt_data() { Windows(true); }

    void cancelIsAtTheRightWithTheActionBesideIt() {
        QFETCH(MakeWindow, make);
        QFETCH(QString, action);
        // Only the protect window uses this folder; the other factories ignore their argument.
        const std::string folder = fixture_.Installation().MakeFolder("Taxes", 1, 10);
        const std::unique_ptr<QDialog> window = make(folder);
        window->show();
        const std::vector<QPushButton*> row = BottomRow(window.get());
        // Cancel and at least one other button are needed, or there is nothing to order.
        QVERIFY(row.size() >= 2);
        QCOMPARE(row.back()->objectName(), QStringLiteral("btnCancel"));
        if (!action.isEmpty()) {
            QCOMPARE(row[row.size() - 2]->objectName(), action);
        }
        // From each button but the last, the loop walks the focus chain past widgets that are not
        // on the row. The first row button it reaches must be the next one to the right: for Help,
        // Next, Cancel, Tab from Help must reach Next before Cancel. The chain is circular, so the
        // inner loop stops at row[i] itself at the latest, and the comparison then fails.
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            // The next button of the row the focus chain reaches.
            QWidget* next = row[i]->nextInFocusChain();
            while (std::find(row.begin(), row.end(), next) == row.end()) {
                next = next->nextInFocusChain();
            }
            QCOMPARE(next->objectName(), row[i + 1]->objectName());
        }
    }

    // A field's caption looks the same in every window: the weight of the
    // text beside it.
    void fieldCaptionsShareOneWeight_data() { Windows(false); }

    void fieldCaptionsShareOneWeight() {
        QFETCH(MakeWindow, make);
        const std::string folder = fixture_.Installation().MakeFolder("Taxes", 1, 10);
        const std::unique_ptr<QDialog> window = make(folder);
        window->show();
        int captions = 0;
        // Labels at any depth are scanned, unlike BottomRow, which takes direct children only.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // A label counts as a field caption only when its buddy is a line edit; other labels
            // may have any weight.
            if (qobject_cast<QLineEdit*>(label->buddy()) != nullptr) {
                QVERIFY2(label->font().weight() == QFont::Normal, qPrintable(label->objectName()));
                ++captions;
            }
        }
        // Keeps the check from passing with nothing checked. A window without captions fails here,
        // which is why Windows(false) leaves the console out.
        QVERIFY(captions > 0);
    }

private:
    // Each window with its bottom row's action, the button beside Cancel.
    // withoutFields: the Data Management Console too, which has no field.
    static void Windows(bool withoutFields) {
        // The values streamed into each row must follow this column order: factory first, then
        // action.
        QTest::addColumn<MakeWindow>("make");
        QTest::addColumn<QString>("action"); // beside Cancel; empty: none
        QTest::newRow("login") << MakeWindow([](const std::string&) {
            return std::unique_ptr<QDialog>(new TFrmAuth(nullptr));
        }) << QStringLiteral("btnNext");
        QTest::newRow("settings console")
            << MakeWindow([](const std::string&) { return std::unique_ptr<QDialog>(new TFrmSettingConsole(nullptr)); })
            << QStringLiteral("btnDone");
        // The console's buttons act on a row; UnLock, its action, stands
        // beside Cancel.
        if (withoutFields) {
            QTest::newRow("data management console")
                << MakeWindow([](const std::string&) { return std::unique_ptr<QDialog>(new TFrmDataManager(nullptr)); })
                << QStringLiteral("btnUnProtect");
        }
        QTest::newRow("forget") << MakeWindow([](const std::string&) {
            return std::unique_ptr<QDialog>(new TFrmForget(nullptr, Chosen()));
        }) << QStringLiteral("btnRecover");
        // The only factory that takes the folder the test made; it builds the protect window on
        // that path.
        QTest::newRow("protect") << MakeWindow([](const std::string& folder) {
            return std::unique_ptr<QDialog>(new TFrmLock(nullptr, folder));
        }) << QStringLiteral("btnNext");
        QTest::newRow("unprotect") << MakeWindow([](const std::string&) {
            return std::unique_ptr<QDialog>(new TFrmUnlock(nullptr, Chosen()));
        }) << QStringLiteral("btnNext");
        QTest::newRow("export") << MakeWindow([](const std::string&) {
            return std::unique_ptr<QDialog>(new TFrmExport(nullptr, Chosen()));
        }) << QStringLiteral("btnExport");
        QTest::newRow("import") << MakeWindow([](const std::string&) {
            return std::unique_ptr<QDialog>(new TFrmImportHelper(nullptr));
        }) << QStringLiteral("btnNext");
        // The job names only the folder; its other fields keep their defaults.
        QTest::newRow("import credentials") << MakeWindow([](const std::string&) {
            ImportJob job;
            job.FolderName = "Taxes";
            return std::unique_ptr<QDialog>(new TFrmImport(nullptr, job));
        }) << QStringLiteral("btnImport");
    }

    // Each test's sandbox installation, started in init() and ended in cleanup().
    GuiTestFixture fixture_;
};

// Registers the suite under this name so the GUI test main can run it.
static RegisterSuite<ConsistencyTest> registerConsistencyTest("ConsistencyTest");

#include "ConsistencyTest.moc"
