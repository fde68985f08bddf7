#pragma once

#include <QDBusContext>
#include <QObject>
#include <optional>
#include <string>

namespace corvane {

class TFrmMain;

// Where no key can be grabbed (Wayland), the desktop binds its shortcuts to
// commands instead: "corvane --toggle-tray", "--drop-zone" and "--console"
// ask the tray instance on the session bus for the application-hotkey action,
// the drop-target-hotkey action and the console login.
inline constexpr char kTrayService[] = "io.github.corvane.Corvane";
inline constexpr char kTrayObjectPath[] = "/io/github/corvane/Corvane";
inline constexpr char kTrayInterface[] = "io.github.corvane.Corvane.Tray";

// The D-Bus method a command-line option calls; nothing for other text.
[[nodiscard]] std::optional<std::string> TrayCommandMethod(const std::string& argument);

// Calls method on the running tray instance; the exit code, 0 when it was
// asked. Says on standard error why not. Needs a QCoreApplication.
[[nodiscard]] int SendTrayCommand(const std::string& method);

// The tray instance's side: takes the name on the session bus and hands each
// call to the main window once the call has been answered, so that a modal
// window it opens never keeps the caller waiting.
class TTrayCommands : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.corvane.Corvane.Tray")

public:
    explicit TTrayCommands(TFrmMain* main);
    // Gives the name up again.
    ~TTrayCommands() override;

    // False when there is no session bus or another instance holds the name;
    // why, in error.
    [[nodiscard]] bool Publish(std::string& error);

public slots:
    // The two hotkey actions act, as the hotkeys do, only in stealth mode;
    // otherwise the caller gets an error that says so.
    void ToggleTray();
    void DropZone();
    void Console();

private:
    [[nodiscard]] bool HotKeysActive();

    TFrmMain* main_;
    bool published_ = false;
};

} // namespace corvane
