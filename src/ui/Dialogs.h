#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace corvane {

// Lets the user pick a folder; its path, or empty text when cancelled. Every
// caller asks for the new dialog style; the flag is kept for their sake.
[[nodiscard]] std::string BrowseForFolder(QWidget* owner, const QString& title, bool newStyle = true);

// Lets the user pick a file or a folder; its path, or empty text when
// cancelled.
[[nodiscard]] std::string BrowseForFile(QWidget* owner, const QString& title);

// Hands a folder, file or web address to the desktop to open, as a user's
// double click would. The result is not reported: nothing waits for it.
void ShellOpen(const std::string& target);

// Tests stand in for the user and the desktop. While a handler is set it gets
// every call instead; an empty handler restores the real dialogs and desktop.
enum class BrowseKind { Folder, File };
using BrowseHandler = std::function<std::string(BrowseKind kind, QWidget* owner, const QString& title)>;
void SetBrowseHandler(BrowseHandler handler);

using ShellOpenHandler = std::function<void(const std::string& target)>;
void SetShellOpenHandler(ShellOpenHandler handler);

} // namespace corvane
