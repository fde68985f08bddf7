#include "GuiTestMain.h"

#include "TestSupport.h"
#include "ui/GuiDispatcher.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace corvane::test {

std::vector<SuiteEntry>& Suites() {
    static std::vector<SuiteEntry> suites;
    return suites;
}

} // namespace corvane::test

int main(int argc, char** argv) {
    using namespace corvane::test;
    // Nothing of the user running the tests is read or written: home and the
    // XDG folders point into a folder of our own.
    TempDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::filesystem::path folder = home.Path() / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("HOME", home.Path().c_str(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    corvane::InstallGuiDispatcher();

    // The first argument, when it is no option, names the one class to run;
    // the rest goes to Qt Test.
    QStringList args = QApplication::arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))) {
        only = args.takeAt(1);
    }
    int failed = 0;
    bool ran = false;
    for (const SuiteEntry& suite : Suites()) {
        if (!only.isEmpty() && only != QString::fromStdString(suite.Name)) {
            continue;
        }
        ran = true;
        const std::unique_ptr<QObject> object = suite.Make();
        failed += QTest::qExec(object.get(), args);
    }
    corvane::WaitForEngines();
    if (!ran) {
        std::cerr << "no test class named " << only.toStdString() << '\n';
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
