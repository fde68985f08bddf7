#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane {

// One system-wide key combination. While Enabled it is grabbed on the root
// window of the X11 display, so its presses come here whichever program has
// the focus. Without an X11 display (Wayland, offscreen) nothing can be
// grabbed and Registered stays false.
class THotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit THotKey(QObject* owner = nullptr);
    ~THotKey() override;

    // Virtual-key codes of the names a hotkey can have: "0" to "9" give 48 to
    // 57, "A" to "Z" 65 to 90, "F1" to "F12" 112 to 123; any other text,
    // lower-case letters included, gives 0. Exact and case-sensitive.
    [[nodiscard]] static int KeyNameToVirtualKey(const QString& name);

    [[nodiscard]] bool Enabled() const { return enabled_; }
    // True grabs the combination, false releases it.
    void SetEnabled(bool enabled);

    // Changing these only stores them: a grab in force stays as it was until
    // Enabled is set false and true again.
    [[nodiscard]] bool IsControlKey() const { return control_; }
    void SetIsControlKey(bool value) { control_ = value; }
    [[nodiscard]] bool IsAltKey() const { return alt_; }
    void SetIsAltKey(bool value) { alt_ = value; }
    [[nodiscard]] bool IsShiftKey() const { return shift_; }
    void SetIsShiftKey(bool value) { shift_ = value; }
    [[nodiscard]] QString Key() const { return key_; }
    void SetKey(const QString& key) { key_ = key; }

    // The combination is grabbed now.
    [[nodiscard]] bool Registered() const { return registered_; }

    // The owner has set every property: grabs when Enabled.
    void Loaded();

    // Raised on the GUI thread for each press of the combination.
    std::function<void(THotKey* sender)> OnKeyPressed;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Register();
    void Release();

    bool enabled_ = true;
    bool control_ = false;
    bool alt_ = false;
    bool shift_ = false;
    QString key_;
    bool registered_ = false;

    // What is grabbed: modifier state without the lock keys, and the key codes.
    std::uint16_t modifiers_ = 0;
    std::uint16_t ignoredModifiers_ = 0;
    std::vector<std::uint8_t> keycodes_;
    std::vector<std::uint16_t> lockVariants_;
};

} // namespace corvane
