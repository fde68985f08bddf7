// The hotkey component against a real X server (Xvfb), with key presses sent
// by xdotool. Run by run-e2e with DISPLAY set. Called as
//   corvane-hotkey-tests hold KEY
// it is the "second program": it grabs Control+Alt+KEY, prints
// "registered 0|1" and holds the grab until its standard input closes.
#include "shell/HotKey.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace corvane;

namespace {

// Presses keys as a person would, through the X server's test extension.
void Press(const QString& keys) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

// Another X client in this process: a grab made by another client is what a
// grab of THotKey runs into, and what its release must make possible again.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    // Grabs the letter with Control+Alt and the given lock masks; true when
    // every grab was granted. What was granted is kept until Ungrab.
    bool Grab(char letter, const std::vector<std::uint16_t>& locks) {
        const xcb_keycode_t code = Keycode(letter);
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t lock : locks) {
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, kControlAlt | lock, code, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
        bool all = true;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) {
                all = false;
                std::free(error);
            } else {
                held_.push_back({code, static_cast<std::uint16_t>(kControlAlt | locks[i])});
            }
        }
        return all;
    }

    void Ungrab() {
        for (const auto& [code, modifiers] : held_) {
            xcb_ungrab_key(connection_, code, root_, modifiers);
        }
        held_.clear();
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Whether this client could take Control+Alt+letter in every lock state.
    bool CanTake(char letter) {
        const bool all = Grab(letter, kAllLocks);
        Ungrab();
        return all;
    }

    static inline const std::vector<std::uint16_t> kAllLocks{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                             XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

private:
    static constexpr std::uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

    xcb_keycode_t Keycode(char letter) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, static_cast<xcb_keysym_t>(letter));
        const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> held_;
};

struct Counted {
    int presses = 0;
    THotKey* sender = nullptr;
};

void Configure(THotKey& key, const QString& name, Counted* counter = nullptr) {
    key.SetKey(name);
    key.SetIsControlKey(true);
    key.SetIsAltKey(true);
    if (counter != nullptr) {
        key.OnKeyPressed = [counter](THotKey* sender) {
            ++counter->presses;
            counter->sender = sender;
        };
    }
}

int Hold(const QString& name) {
    THotKey key;
    Configure(key, name);
    key.SetEnabled(true);
    std::cout << "registered " << (key.Registered() ? 1 : 0) << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class HotKeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("QT_QPA_PLATFORM").isEmpty() || qgetenv("QT_QPA_PLATFORM") == "xcb", "needs X11");
    }

    void keyNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("virtualKey");
        QTest::newRow("0") << "0" << 48;
        QTest::newRow("9") << "9" << 57;
        QTest::newRow("A") << "A" << 65;
        QTest::newRow("K") << "K" << 75;
        QTest::newRow("Z") << "Z" << 90;
        QTest::newRow("F1") << "F1" << 112;
        QTest::newRow("F12") << "F12" << 123;
        QTest::newRow("lower-case k") << "k" << 0;
        QTest::newRow("f1") << "f1" << 0;
        QTest::newRow("F13") << "F13" << 0;
        QTest::newRow("F0") << "F0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("two letters") << "AB" << 0;
        QTest::newRow("blank before") << " A" << 0;
        QTest::newRow("symbol") << "#" << 0;
    }

    void keyNames() {
        QFETCH(QString, name);
        QFETCH(int, virtualKey);
        QCOMPARE(THotKey::KeyNameToVirtualKey(name), virtualKey);
    }

    void pressRaisesTheEventOnceInEveryLockState() {
        Counted k, sentinel;
        THotKey key;
        Configure(key, QStringLiteral("K"), &k);
        key.SetEnabled(true);
        QVERIFY(key.Registered());
        // A second combination marks the end: X delivers in order, so once
        // its press has come every earlier press has too.
        THotKey marker;
        Configure(marker, QStringLiteral("J"), &sentinel);
        marker.SetEnabled(true);
        QVERIFY(marker.Registered());

        Press(QStringLiteral("ctrl+alt+k"));
        Press(QStringLiteral("k"));
        Press(QStringLiteral("ctrl+k"));
        Press(QStringLiteral("ctrl+alt+j"));
        QTRY_COMPARE(sentinel.presses, 1);
        QCOMPARE(k.presses, 1);
        QCOMPARE(k.sender, &key);

        for (const QString& lock : {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}) {
            Press(lock);
            Press(QStringLiteral("ctrl+alt+k"));
            Press(lock);
        }
        Press(QStringLiteral("ctrl+alt+j"));
        QTRY_COMPARE(sentinel.presses, 2);
        QCOMPARE(k.presses, 3);
    }

    void functionKeysRegisterAndOtherNamesDoNot() {
        Counted f5;
        THotKey function;
        Configure(function, QStringLiteral("F5"), &f5);
        // Control+Alt with a function key switches consoles: the X server
        // keeps those presses to itself.
        function.SetIsAltKey(false);
        function.SetEnabled(true);
        QVERIFY(function.Registered());
        Press(QStringLiteral("ctrl+F5"));
        QTRY_COMPARE(f5.presses, 1);

        for (const QString& name : {QStringLiteral("k"), QStringLiteral(""), QStringLiteral("F13")}) {
            THotKey none;
            Configure(none, name);
            none.SetEnabled(true);
            QVERIFY2(!none.Registered(), qPrintable(name));
        }
    }

    void aSecondProgramHoldingTheKeysLeavesRegisteredFalse() {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hold"), QStringLiteral("K")});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("registered 1"));

        THotKey key;
        Configure(key, QStringLiteral("K"));
        key.SetEnabled(true);
        QVERIFY(!key.Registered());

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        // The server lets go of a program's grabs once it has seen the
        // connection close, which may come after the program has ended.
        OtherClient other;
        QTRY_VERIFY_WITH_TIMEOUT(other.CanTake('k'), 10000);
        // Nothing reported, nothing retried by itself; a later Enabled
        // tries again.
        QVERIFY(!key.Registered());
        key.SetEnabled(true);
        QVERIFY(key.Registered());
    }

    void aRefusedGrabLeavesNoPartOfItBehind() {
        OtherClient other;
        // The other client holds the combination only with CapsLock on.
        QVERIFY(other.Grab('k', {XCB_MOD_MASK_LOCK}));
        THotKey key;
        Configure(key, QStringLiteral("K"));
        key.SetEnabled(true);
        QVERIFY(!key.Registered());
        other.Ungrab();
        // Every lock state is free again: nothing of the refused grab stayed.
        QVERIFY(other.CanTake('k'));
    }

    void disablingOrDestroyingReleasesTheGrab() {
        OtherClient other;
        QVERIFY(other.CanTake('k'));
        THotKey key;
        Configure(key, QStringLiteral("K"));
        key.SetEnabled(true);
        QVERIFY(key.Registered());
        QVERIFY(!other.CanTake('k'));
        key.SetEnabled(false);
        QVERIFY(!key.Registered());
        QVERIFY(other.CanTake('k'));

        {
            THotKey destroyed;
            Configure(destroyed, QStringLiteral("K"));
            destroyed.SetEnabled(true);
            QVERIFY(destroyed.Registered());
            QVERIFY(!other.CanTake('k'));
        }
        QVERIFY(other.CanTake('k'));
    }

    void aNewKeyTakesEffectOnlyAfterDisablingAndEnabling() {
        OtherClient other;
        THotKey key;
        Configure(key, QStringLiteral("K"));
        key.SetEnabled(true);
        QVERIFY(key.Registered());
        key.SetKey(QStringLiteral("L"));
        key.SetEnabled(true); // already registered: nothing changes
        QVERIFY(!other.CanTake('k'));
        QVERIFY(other.CanTake('l'));
        key.SetEnabled(false);
        key.SetEnabled(true);
        QVERIFY(key.Registered());
        QVERIFY(other.CanTake('k'));
        QVERIFY(!other.CanTake('l'));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "hold") {
        return Hold(QString::fromLocal8Bit(argv[2]));
    }
    HotKeyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HotKeyTest.moc"
