#include "wizards/FrmProgress.h"

#include "storage/OperationRun.h"
#include "system/Path.h"
#include "system/Utilities.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/LinkLabel.h"
#include "ui/Text.h"
#include "ui/UbuntuProgress.h"
#include "wizards/WizardParts.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace corvane {
namespace {

// The message stands left of the credential badge (from x 488) and takes as
// many lines as it needs; the bar, the error link and the list follow it.
constexpr int kStatusLeft = 24;
constexpr int kStatusTop = 118;
constexpr int kStatusWidth = 456;
constexpr int kStatusLineHeight = 28;
constexpr int kBarTop = 160;
constexpr int kListBottom = 342;

} // namespace

// Every call through the sink happens on the GUI thread (the workers hand
// their events over synchronously), where the window also clears it: no lock.
struct TFrmProgress::EventSink {
    TFrmProgress* Window = nullptr;
};

TFrmProgress::TFrmProgress(QWidget* owner, OperationRequest request, std::string folderName)
    : TTBaseForm(owner, WindowKind::TFrmProgress), sink_(std::make_shared<EventSink>()), request_(request),
      folderName_(std::move(folderName)) {
    sink_->Window = this;
    // The copy above is the one that runs; the one handed over goes now.
    WipeCredentials(request);

    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 488);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmProgress::btnCancelClick);

    imgCredentialLogo = AddCredentialLogo();

    SetHeading(QStringLiteral("Progress"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(UiFont(18, QFont::DemiBold));
    lblStatus->setStyleSheet(QStringLiteral("color: #1b3a5c;"));
    // A long result wraps beside the badge instead of running under it.
    lblStatus->setWordWrap(true);

    lblShowError = new TLinkLabel(QStringLiteral("Show Errors"), this);
    lblShowError->setObjectName(QStringLiteral("lblShowError"));
    lblShowError->setFont(UiFont(11));
    lblShowError->setStyleSheet(QStringLiteral("color: #c62828;"));
    lblShowError->setGeometry(24, 184, 120, 18);
    lblShowError->hide();
    connect(lblShowError, &TLinkLabel::clicked, this, &TFrmProgress::lblShowErrorClick);
    connect(lblShowError, &TLinkLabel::doubleClicked, this, &TFrmProgress::lblShowErrorDblClick);
    connect(lblShowError, &TLinkLabel::mouseEntered, this, &TFrmProgress::lblShowErrorMouseEnter);
    connect(lblShowError, &TLinkLabel::mouseLeft, this, &TFrmProgress::lblShowErrorMouseLeave);

    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setFont(UiFont(11));
    lstFiles->setGeometry(24, 206, 552, 136);
    lstFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstFiles->hide();

    pBar = new TUbuntuProgress(this);
    pBar->setObjectName(QStringLiteral("pBar"));
    pBar->setGeometry(24, 160, 552, 10);
    pBar->SetColorSet(TProgressColorSet::csBlue);
    pBar->SetMode(TProgressMode::pmNormal);
    pBar->SetMax(100);
    pBar->SetPosition(50);
    pBar->SetStep(1);
    pBar->SetMarqueeWidth(100);
    pBar->SetSpeed(TMarqueeSpeed::msFast);

    ShowStatus(QStringLiteral("Please wait..."));
}

void TFrmProgress::ShowStatus(const QString& text) {
    lblStatus->setText(text);
    pBar->setAccessibleName(text);
    // The message takes the lines it needs; what lies below moves down.
    const int statusHeight = std::max(kStatusLineHeight, lblStatus->heightForWidth(kStatusWidth));
    lblStatus->setGeometry(kStatusLeft, kStatusTop, kStatusWidth, statusHeight);
    const int barTop = std::max(kBarTop, kStatusTop + statusHeight + 8);
    pBar->move(kStatusLeft, barTop);
    lblShowError->move(kStatusLeft, barTop + 24);
    const int listTop = barTop + 46;
    lstFiles->setGeometry(kStatusLeft, listTop, lstFiles->width(), std::max(kListBottom - listTop, 40));
}

TFrmProgress::~TFrmProgress() {
    sink_->Window = nullptr;
}

void TFrmProgress::FormShow() {
    TTBaseForm::FormShow();
    // Without a window manager a dialog may never be activated; it still runs
    // once the show has been handled.
    if (!started_) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) {
                StartOnce();
            }
        });
    }
}

void TFrmProgress::FormActivate() {
    TTBaseForm::FormActivate();
    StartOnce();
}

void TFrmProgress::StartOnce() {
    if (started_) {
        return;
    }
    started_ = true;
    StartWorker();
}

void TFrmProgress::FormClose() {
    // The engine goes on alone; nothing it reports reaches the window again.
    sink_->Window = nullptr;
    TTBaseForm::FormClose();
}

void TFrmProgress::StartWorker() {
    const std::shared_ptr<EventSink> sink = sink_;
    OperationEvents events;
    events.OnStatus = [sink](std::int32_t code) {
        if (sink->Window != nullptr) {
            sink->Window->EngineStatus(code);
        }
    };
    events.OnProgress = [sink](std::int32_t percent) {
        if (sink->Window != nullptr) {
            sink->Window->EngineProgress(percent);
        }
    };
    events.OnErrorList = [sink](const std::vector<std::string>& files) {
        if (sink->Window != nullptr) {
            sink->Window->EngineErrorList(files);
        }
    };
    // A window closed while the folder was listed protects nothing.
    events.OnEnumerated = [sink](const FolderStats& stats) {
        if (sink->Window == nullptr) {
            return false;
        }
        sink->Window->EnumerationDone(stats);
        return true;
    };
    if (KindOf(request_) == Operation::Protect) {
        pBar->SetMode(TProgressMode::pmMarquee);
    }
    // The run holds its own copy from here on.
    StartOperation(request_, std::move(events));
    WipeCredentials(request_);
}

void TFrmProgress::EnumerationDone(const FolderStats& stats) {
    listed_ = stats;
    pBar->SetMode(TProgressMode::pmNormal);
}

void TFrmProgress::EngineStatus(std::int32_t code) {
    const Operation operation = KindOf(request_);
    const StatusReaction reaction = StatusReactionFor(code, operation);
    if (reaction == StatusReaction::None) {
        return;
    }
    ShowStatus(FromUtf8(StatusMessage(code, operation)));
    if (reaction == StatusReaction::End) {
        pBar->SetVisible(false);
    }
    if (reaction == StatusReaction::End || reaction == StatusReaction::EndBarKept) {
        btnCancel->setText(QStringLiteral("Done"));
        // Finished, Escape leaves the window as Done does; while the
        // operation runs it leaves nothing by accident.
        SetEscapeButton(btnCancel);
    }
}

void TFrmProgress::EngineProgress(std::int32_t percent) {
    pBar->SetPosition(percent);
}

void TFrmProgress::EngineErrorList(const std::vector<std::string>& files) {
    pBar->SetColorSet(TProgressColorSet::csRed);
    lblShowError->setVisible(true);
    for (const std::string& file : files) {
        lstFiles->addItem(QString::fromStdString(file));
    }
}

void TFrmProgress::btnCancelClick() {
    if (const auto* unprotect = std::get_if<UnprotectJob>(&request_)) {
        std::string restored = unprotect->TargetFolder;
        AddTrailingSeparator(restored);
        ShellOpen(restored + folderName_);
    }
    SetChainCancelled(true);
    close();
}

void TFrmProgress::lblShowErrorClick() {
    if (lstFiles->isVisibleTo(this)) {
        lstFiles->hide();
        lblShowError->setText(QStringLiteral("Show Errors"));
    } else {
        lstFiles->show();
        lblShowError->setText(QStringLiteral("Hide Errors"));
    }
}

void TFrmProgress::lblShowErrorDblClick() {
    lblShowErrorClick();
}

void TFrmProgress::lblShowErrorMouseEnter() {
    QFont font = lblShowError->font();
    font.setBold(true);
    lblShowError->setFont(font);
}

void TFrmProgress::lblShowErrorMouseLeave() {
    QFont font = lblShowError->font();
    font.setBold(false);
    lblShowError->setFont(font);
}

} // namespace corvane
