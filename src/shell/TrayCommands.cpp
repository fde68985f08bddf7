/*
 * Serves both ends of the tray commands on the session bus. As a client it maps options to method
 * names and makes a blocking call. As the tray instance it exports this object's slots and takes
 * the well-known name. Each slot puts its action on a zero-delay timer tied to the main window, so
 * the reply leaves before any window opens. The destructor gives the name back only if Publish
 * succeeded.
 */
#include "shell/TrayCommands.h"

#include "shell/FrmMain.h"
#include "shell/HotKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <iostream>

namespace corvane {

// Matching is exact: "--toggle-tray" gives "ToggleTray", but "--Toggle-Tray" or "toggle-tray"
// gives nothing.
std::optional<std::string> TrayCommandMethod(const std::string& argument) {
    if (argument == "--toggle-tray") {
        return std::string("ToggleTray");
    }
    if (argument == "--drop-zone") {
        return std::string("DropZone");
    }
    if (argument == "--console") {
        return std::string("Console");
    }
    return std::nullopt;
}

int SendTrayCommand(const std::string& method) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "corvane: no D-Bus session bus: " << bus.lastError().message().toStdString() << '\n';
        return 1;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kTrayService), QString::fromLatin1(kTrayObjectPath),
                                       QString::fromLatin1(kTrayInterface), QString::fromStdString(method));
    // Waits at most ten seconds. A failed or unanswered call comes back as an error message, and
    // the exit code is then 1.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // ServiceUnknown means no process owns the name on this bus.
        if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) {
            std::cerr << "corvane: Corvane is not running in tray mode in this session; start it with "
                         "\"corvane -cbunmejqzxlmkn64\"\n";
        } else {
            std::cerr << "corvane: " << reply.errorMessage().toStdString() << '\n';
        }
        return 1;
    }
    return 0;
}

TTrayCommands::TTrayCommands(TFrmMain* main) : QObject(main), main_(main) {}

TTrayCommands::~TTrayCommands() {
    if (published_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kTrayObjectPath));
        (void)bus.unregisterService(QString::fromLatin1(kTrayService));
    }
}

bool TTrayCommands::Publish(std::string& error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error = "no D-Bus session bus";
        return false;
    }
    // The object is exported before the name is taken, so a call arriving once the name is owned
    // finds it.
    if (!bus.registerObject(QString::fromLatin1(kTrayObjectPath), this, QDBusConnection::ExportAllSlots)) {
        error = "cannot offer the tray commands: " + bus.lastError().message().toStdString();
        return false;
    }
    // Not queued: a second instance must not take over from the first.
    const auto reply =
        bus.interface()->registerService(QString::fromLatin1(kTrayService), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // If the reply is invalid or shows the name already owned, the export is undone and nothing is
    // left on the bus.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QString::fromLatin1(kTrayObjectPath));
        error = "another Corvane holds " + std::string(kTrayService) + " on the session bus";
        return false;
    }
    published_ = true;
    return true;
}

bool TTrayCommands::HotKeysActive() {
    if (main_->DefHotKey->Enabled()) {
        return true;
    }
    // The error reply belongs to the D-Bus call in progress. The caller receives it instead of an
    // empty reply.
    sendErrorReply(QStringLiteral("io.github.corvane.Corvane.Error.NotStealth"),
                   QStringLiteral("the hotkey actions work in stealth mode only; the tray icon is shown"));
    return false;
}

void TTrayCommands::ToggleTray() {
    if (!HotKeysActive()) {
        return;
    }
    // With main_ as the context, the queued call is dropped if the main window is destroyed before
    // the timer fires.
    QTimer::singleShot(0, main_, [main = main_] { main->DefHotKeyKeyPressed(); });
}

void TTrayCommands::DropZone() {
    if (!HotKeysActive()) {
        return;
    }
    QTimer::singleShot(0, main_, [main = main_] { main->DropKeyKeyPressed(); });
}

// There is no stealth check here, so the console login opens whether or not the hotkey is enabled.
void TTrayCommands::Console() {
    QTimer::singleShot(0, main_, [main = main_] { main->OpenConsoleLogin(); });
}

} // namespace corvane
