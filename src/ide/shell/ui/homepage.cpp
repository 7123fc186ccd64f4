/*
 * Builds a scrolling page of clickable labels and turns mouse events on them into calls of the
 * owner's callbacks. AddLabel stores a tag on each command label and installs the page as its
 * event filter; eventFilter reads the tag back and passes it to LabelPrjMouseClick, Highlight or
 * the popup menu. The ten recent rows are made once, hidden, and UpdateProjectRecent fills them
 * and the parallel arrays FFiles and FAvailable, which clicks and colours then rely on. Entry n
 * runs from 1 to 10 and sits at array index n - 1. Each callback is tested when it is needed, so
 * an unset one makes its command do nothing.
 */
#include "ide/shell/ui/homepage.h"

#include "common/ui/smallicon.h"
#include "state/setupide.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Dynamic properties on the labels. A label without the tag reads as 0, which is no command, and
// one without the image mark reads as false, a text label.
constexpr char kTagProperty[] = "homeTag";
constexpr char kImageProperty[] = "homeImage";
// Text colours of a command at rest, under the mouse, and of a recent project that is not
// available.
const QColor kLink(0x29, 0x39, 0x55);
const QColor kHover(0xDE, 0xB1, 0x3D);
const QColor kMissing(0xD2, 0x00, 0x00);
// The pictures of a recent project whose file is there and of one whose file is gone.
constexpr QStyle::StandardPixmap kProjectPicture = QStyle::SP_FileDialogDetailedView;
constexpr QStyle::StandardPixmap kMissingPicture = QStyle::SP_MessageBoxCritical;

// setColor without a group writes the colour for all groups, the disabled one too, so the grey has
// to be set after it or a disabled label would keep the link colour.
void SetLook(QLabel* label, const QColor& color, bool underline) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    // A command that cannot run now is drawn grey.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(underline);
    label->setFont(f);
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"), parent);
    // 100 lies outside the command tags 1 to 17, and eventFilter passes over it, so a heading
    // never acts as a command.
    label->setProperty(kTagProperty, 100);
    return label;
}

} // namespace

// The parent given here is only the first one: adding the label to the content's layouts moves it
// under the content widget. Searches from the page still find it, as findChild and findChildren go
// down through all levels.
QLabel* THomePage::AddLabel(const QString& text, int tag, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty(kTagProperty, tag);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    SetLook(label, kLink, false);
    return label;
}

THomePage::THomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ElScrollBox2"));
    // A click anywhere on the page that is no command, and the page's tab getting the focus, put
    // the keyboard on the page so it scrolls.
    setFocusPolicy(Qt::StrongFocus);
    // The page's content scrolls in its scroll box, so the Documents window can be narrower than the
    // longest recent project's path (windows docked beside it get the room they need).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("HomeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    setFocusProxy(scroll);
    // Made without a parent; scroll->setWidget below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("HomeContent"));
    auto* layout = new QVBoxLayout(content);
    // A picture carries the same tag as its text labels, so both lead to the same command. The
    // image mark keeps Highlight from restyling it and lets a click on a missing project's picture
    // differ from one on its name.
    auto image = [this](int tag, QStyle::StandardPixmap icon) {
        QLabel* l = AddLabel(QString(), tag, this);
        l->setProperty(kImageProperty, true);
        l->setPixmap(SmallStandardIcon(style(), icon).pixmap(24, 24));
        return l;
    };
    // The header: the title, and the maker's web address leading to its home page.
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<h2>ORVA IDE 4</h2>"), this);
    title->setObjectName(QStringLiteral("LabelHomeTitle"));
    header->addWidget(title);
    header->addStretch(1);
    QLabel* homeImage = image(14, QStyle::SP_DriveNetIcon);
    FLogo = homeImage;
    homeImage->setObjectName(QStringLiteral("Image1"));
    homeImage->setToolTip(QStringLiteral("ORVA home page"));
    header->addWidget(homeImage);
    QLabel* address = AddLabel(QStringLiteral("www.orva-ide.example"), 14, this);
    address->setObjectName(QStringLiteral("Label19"));
    FAddress = address;
    header->addWidget(address);
    layout->addLayout(header);
    layout->addWidget(Heading(QStringLiteral("Project"), this));
    // The tag also forms the picture's object name: Close, tag 13, gets ImagePrj13, which
    // SetProjectOpened looks up. The recent rows use ImagePrj1 to ImagePrj10, so the names do not
    // clash.
    const struct {
        int Tag;
        const char *Name, *Caption, *Hint;
        QStyle::StandardPixmap Icon;
    } commands[] = {{11, "LabelPrjNew", "New", "Create new project", QStyle::SP_FileIcon},
                    {12, "LabelPrjOpen", "Open", "Open existing project", QStyle::SP_DialogOpenButton},
                    {13, "LabelPrjClose", "Close", "Close current project", QStyle::SP_DialogCloseButton}};
    auto* projectRow = new QHBoxLayout;
    for (const auto& c : commands) {
        QLabel* img = image(c.Tag, c.Icon);
        img->setObjectName(QStringLiteral("ImagePrj") + QString::number(c.Tag));
        QLabel* label = AddLabel(QString::fromLatin1(c.Caption), c.Tag, this);
        label->setObjectName(QString::fromLatin1(c.Name));
        for (QLabel* l : {img, label})
            l->setToolTip(QString::fromLatin1(c.Hint));
        projectRow->addWidget(img);
        projectRow->addWidget(label);
        projectRow->addSpacing(16);
    }
    projectRow->addStretch(1);
    layout->addLayout(projectRow);

    layout->addWidget(Heading(QStringLiteral("Recent Projects"), this));
    auto* recent = new QGridLayout;
    // Row n has tag n, grid row n - 1 and array index n - 1: the third project has tag 3 and its
    // file name in FFiles[2]. The rows stay hidden until UpdateProjectRecent finds a file name for
    // them.
    for (int n = 1; n <= 10; ++n) {
        QLabel* img = image(n, kProjectPicture);
        img->setObjectName(QStringLiteral("ImagePrj") + QString::number(n));
        QLabel* name = AddLabel(QString(), n, this);
        name->setObjectName(QStringLiteral("LabelRecentPrjName") + QString::number(n));
        QLabel* path = AddLabel(QString(), n, this);
        path->setObjectName(QStringLiteral("LabelRecentPrjPath") + QString::number(n));
        FRecentImage[size_t(n - 1)] = img;
        FRecentName[size_t(n - 1)] = name;
        FRecentPath[size_t(n - 1)] = path;
        recent->addWidget(img, n - 1, 0);
        recent->addWidget(name, n - 1, 1);
        recent->addWidget(path, n - 1, 2);
        for (QLabel* l : {img, name, path})
            l->hide();
    }
    // The path column takes the spare width, so pictures and names stay close together at the
    // left.
    recent->setColumnStretch(2, 1);
    layout->addLayout(recent);

    layout->addWidget(Heading(QStringLiteral("Web"), this));
    auto* web = new QHBoxLayout;
    // Like the project commands, each web command is a picture and a label.
    const struct {
        int Tag;
        const char *Name, *Caption, *Image;
        QStyle::StandardPixmap Icon;
    } links[] = {{15, "Label21", "Support", "Image14", QStyle::SP_DialogHelpButton},
                 {16, "Label20", "News", "Image13", QStyle::SP_FileDialogInfoView},
                 {17, "Label10", "FAQ", "Image8", QStyle::SP_MessageBoxQuestion}};
    for (const auto& w : links) {
        QLabel* img = image(w.Tag, w.Icon);
        img->setObjectName(QString::fromLatin1(w.Image));
        QLabel* label = AddLabel(QString::fromLatin1(w.Caption), w.Tag, this);
        label->setObjectName(QString::fromLatin1(w.Name));
        web->addWidget(img);
        web->addWidget(label);
        web->addSpacing(16);
    }
    web->addStretch(1);
    layout->addLayout(web);
    layout->addStretch(1);
    scroll->setWidget(content);

    // eventFilter shows or hides the first two items by position, so the two that open something
    // must stay ahead of Remove From List.
    WinPopupMenu = new QMenu(this);
    WinPopupMenu->setObjectName(QStringLiteral("WinPopupMenu"));
    connect(WinPopupMenu->addAction(QStringLiteral("Open Project")), &QAction::triggered, this, [this] {
        // FRecentIndex starts at 0, meaning no entry chosen yet; the range test keeps that from
        // becoming an index below the array.
        if (FRecentIndex >= 1 && FRecentIndex <= 10 && OnOpenRecent)
            OnOpenRecent(FFiles[size_t(FRecentIndex - 1)]);
    });
    connect(WinPopupMenu->addAction(QStringLiteral("Open Project Location")), &QAction::triggered, this,
            [this] {
                if (FRecentIndex >= 1 && FRecentIndex <= 10 && OnShowRecentLocation)
                    OnShowRecentLocation(FFiles[size_t(FRecentIndex - 1)]);
            });
    connect(WinPopupMenu->addAction(QStringLiteral("Remove From List")), &QAction::triggered, this, [this] {
        if (OnRemoveRecent)
            OnRemoveRecent(FRecentIndex);
    });
}

void THomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The address stays at the right edge; the logo would stand just left of it.
    const int left = FAddress->geometry().left() - FLogo->sizeHint().width();
    // With a logo 24 pixels wide, an address starting at 280 gives 256 and the logo shows; at 270
    // it gives 246 and the logo hides. The size hint does not depend on the logo being visible, so
    // it can come back when the page widens.
    FLogo->setVisible(left >= 250);
}

// The labels are found by object name, and a name that is not found is skipped silently, so a
// rename in the constructor has to be repeated here.
void THomePage::SetProjectOpened(bool opened) {
    // Close needs a project; New and Open are always there.
    for (const char* name : {"LabelPrjClose", "ImagePrj13"})
        if (QLabel* l = findChild<QLabel*>(QString::fromLatin1(name)))
            l->setEnabled(opened);
}

void THomePage::UpdateProjectRecent(const std::array<TFileRecent, 10>& recent) {
    for (int n = 1; n <= 10; ++n) {
        const TFileRecent& r = recent[size_t(n - 1)];
        // Both arrays are filled before Highlight runs at the end of the loop, because it takes
        // the label colour from FAvailable.
        FFiles[size_t(n - 1)] = r.FileName;
        FAvailable[size_t(n - 1)] = r.Available;
        const bool used = !r.FileName.isEmpty();
        // Only the last suffix is dropped: a file demo.v2.prj is listed as demo.v2.
        RecentName(n)->setText(QFileInfo(r.FileName).completeBaseName());
        RecentPath(n)->setText(r.FileName);
        // A project whose file is gone shows the missing-file picture; a click on it offers to
        // take the entry off the list.
        RecentImage(n)->setPixmap(
            SmallStandardIcon(style(), r.Available ? kProjectPicture : kMissingPicture).pixmap(24, 24));
        for (QLabel* l : {RecentImage(n), RecentName(n), RecentPath(n)}) {
            l->setVisible(used);
            l->setToolTip(r.FileName);
        }
        // Gives the labels their resting colour for the new state and removes an underline left
        // from the mouse being over the old entry.
        Highlight(n, false);
    }
}

void THomePage::LabelPrjMouseClick(int tag, bool image) {
    if (tag >= 1 && tag <= 10) {
        // A copy, so the name handed to OnOpenRecent stays the same even if the callback refreshes
        // the list and overwrites FFiles.
        const QString file = FFiles[size_t(tag - 1)];
        if (file.isEmpty())
            return;
        // For a missing project in row 3, a click on the picture calls OnRemoveRecent(3), while a
        // click on its name or path still goes to OnOpenRecent with the file name.
        if (!FAvailable[size_t(tag - 1)] && image) {
            FRecentIndex = tag;
            if (OnRemoveRecent)
                OnRemoveRecent(tag);
        } else if (OnOpenRecent) {
            OnOpenRecent(file);
        }
    } else if (tag >= 11 && tag <= 17 && OnCommand) {
        OnCommand(tag);
    }
}

// Walks all labels below the page and restyles the text labels of the tag, so a recent project's
// name and path light up together.
void THomePage::Highlight(int tag, bool on) {
    for (QLabel* l : findChildren<QLabel*>()) {
        if (l->property(kTagProperty).toInt() != tag || l->property(kImageProperty).toBool())
            continue;
        if (on) {
            // A disabled label is not lit, but the branch below resets it regardless, so one
            // disabled under the mouse still loses its underline.
            if (l->isEnabled())
                SetLook(l, kHover, true);
        } else {
            // Tags above 10 count as available without touching the array; tag 3 reads
            // FAvailable[2]. The order of the tests keeps the index within 0 to 9.
            const bool available = tag > 10 || (tag >= 1 && FAvailable[size_t(tag - 1)]);
            SetLook(l, available ? kLink : kMissing, false);
        }
    }
}

bool THomePage::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    const int tag = label ? label->property(kTagProperty).toInt() : 0;
    // Events of anything that is no command label go on unchanged.
    if (!label || tag == 0 || tag == 100)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            LabelPrjMouseClick(tag, label->property(kImageProperty).toBool());
        // Releases of the other buttons are consumed too but start nothing; the popup comes
        // through its own ContextMenu event.
        return true;
    case QEvent::Enter:
        // The tag is shared, so entering the picture lights the text beside it. Enter and Leave
        // are not consumed, and the label still handles them itself.
        Highlight(tag, true);
        break;
    case QEvent::Leave:
        Highlight(tag, false);
        break;
    case QEvent::ContextMenu:
        // Every listed project has the popup.
        if (tag >= 1 && tag <= 10 && !FFiles[size_t(tag - 1)].isEmpty()) {
            // popup returns at once, before an item is chosen, so the entry is kept here for the
            // menu's handlers to read later.
            FRecentIndex = tag;
            // A project whose file is gone can only be removed from the list.
            const QList<QAction*> items = WinPopupMenu->actions();
            for (int i = 0; i < 2; ++i)
                items.at(i)->setVisible(FAvailable[size_t(tag - 1)]);
            WinPopupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
