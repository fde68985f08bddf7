#include "ui/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace corvane {
namespace {

QtMessageHandler& HandlerBeforeShellOpen() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Where no program is there to open a folder or an address, Qt says so on
// the terminal ("Unable to detect a launcher ...", or on a platform without
// the desktop's services that it has none); the user, who started the
// program from a menu, never sees it, and a terminal user learns nothing
// from it.
void WithoutLauncherWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && (text.startsWith(QLatin1String("Unable to detect a ")) ||
                                 text.startsWith(QLatin1String("This plugin does not support QPlatformServices::")))) {
        return;
    }
    HandlerBeforeShellOpen()(type, context, text);
}

BrowseHandler& Browse() {
    static BrowseHandler handler;
    return handler;
}

ShellOpenHandler& Opener() {
    static ShellOpenHandler handler;
    return handler;
}

// A file dialog that also takes a folder: "Open" on a selected folder chooses
// it instead of entering it; a double click still enters it.
class FileOrFolderDialog : public QFileDialog {
public:
    FileOrFolderDialog(QWidget* owner, const QString& title) : QFileDialog(owner, title) {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFile);
        // Not the program's working folder, which tells the user nothing.
        setDirectory(QDir::homePath());
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
            chosen_ = files.first();
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }

    [[nodiscard]] QString Chosen() const {
        if (!chosen_.isEmpty()) {
            return chosen_;
        }
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

private:
    QString chosen_;
};

} // namespace

std::string BrowseForFolder(QWidget* owner, const QString& title, bool newStyle) {
    if (Browse()) {
        return Browse()(BrowseKind::Folder, owner, title);
    }
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!newStyle) {
        options |= QFileDialog::DontUseNativeDialog;
    }
    // Not the program's working folder, which tells the user nothing.
    return QFileDialog::getExistingDirectory(owner, title, QDir::homePath(), options).toStdString();
}

std::string BrowseForFile(QWidget* owner, const QString& title) {
    if (Browse()) {
        return Browse()(BrowseKind::File, owner, title);
    }
    FileOrFolderDialog dialog(owner, title);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.Chosen().toStdString();
}

void ShellOpen(const std::string& target) {
    if (Opener()) {
        Opener()(target);
        return;
    }
    const QString text = QString::fromStdString(target);
    const QUrl url(text);
    const bool isAddress = url.isValid() && url.scheme().size() > 1 && !text.startsWith(QLatin1Char('/'));
    HandlerBeforeShellOpen() = qInstallMessageHandler(WithoutLauncherWarning);
    QDesktopServices::openUrl(isAddress ? url : QUrl::fromLocalFile(text));
    qInstallMessageHandler(HandlerBeforeShellOpen());
}

void SetBrowseHandler(BrowseHandler handler) {
    Browse() = std::move(handler);
}
void SetShellOpenHandler(ShellOpenHandler handler) {
    Opener() = std::move(handler);
}

} // namespace corvane
