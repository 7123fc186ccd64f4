/*
 * Shows a fixed-size grid of devices with three buttons and reports the user's moves as signals.
 * The constructor builds the controls and stores the rows, but the grid stays empty until the
 * first show event, when FormShow announces itself, fills the cells and makes the first row
 * current. That step already emits SelectedChange(0), so listeners must be connected before the
 * dialog is shown. Key presses in the grid and buttons pass through eventFilter first, and closing
 * runs through done, which reduces the result to two values.
 */
#include "cmd/ui/formsel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace cmd {

namespace {

const QColor kUnsupportedColor(0xCA, 0x02, 0x11);
const QString kUnsupportedHint = QStringLiteral(" Unsupported ORVA USB device. See command [-s] [-Support].");

} // namespace

TFormSel::TFormSel(std::vector<TSelectRow> rows, QWidget* parent) : QDialog(parent), FRows(std::move(rows)) {
    setWindowTitle(QStringLiteral("Select Device"));
    setFixedSize(500, 157);

    DeviceTree = new QTableWidget(0, 6, this);
    DeviceTree->setObjectName(QStringLiteral("DeviceTree"));
    DeviceTree->setGeometry(8, 8, 484, 108);
    DeviceTree->setHorizontalHeaderLabels({QStringLiteral("Device_Index"), QStringLiteral("Device_SN"),
                                           QStringLiteral("Type"), QStringLiteral("FW"),
                                           QStringLiteral("SPI"), QStringLiteral("Driver")});
    DeviceTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceTree->setSelectionMode(QAbstractItemView::SingleSelection);
    DeviceTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceTree->verticalHeader()->hide();
    DeviceTree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DeviceTree->verticalHeader()->setDefaultSectionSize(20);
    DeviceTree->horizontalHeader()->setFixedHeight(20);
    DeviceTree->horizontalHeader()->setStretchLastSection(true);
    DeviceTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The five fixed widths add up to 390 of the grid's 484 pixels; the sixth column stretches
    // over what is left, so it has no entry here.
    const int widths[] = {100, 90, 100, 50, 50};
    for (int c = 0; c < 5; ++c) {
        DeviceTree->setColumnWidth(c, widths[c]);
    }

    ButtonIndicate = new QPushButton(QStringLiteral("&Indicate"), this);
    ButtonIndicate->setObjectName(QStringLiteral("ButtonIndicate"));
    ButtonIndicate->setGeometry(8, 124, 75, 25);
    ButtonConnect = new QPushButton(QStringLiteral("&Connect"), this);
    ButtonConnect->setObjectName(QStringLiteral("ButtonConnect"));
    ButtonConnect->setGeometry(336, 124, 75, 25);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(417, 124, 75, 25);
    for (QPushButton* button : {ButtonIndicate, ButtonConnect, ButtonCancel}) {
        button->setAutoDefault(false); // Enter means OK only on the grid
        button->installEventFilter(this);
    }
    DeviceTree->installEventFilter(this);

    connect(ButtonIndicate, &QPushButton::clicked, this, &TFormSel::ButtonIndicateClick);
    connect(ButtonConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal also fires when only the column changes, so both row numbers are passed on to
    // tell the cases apart.
    connect(DeviceTree, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) { DeviceTreeItemSelectedChange(row, previousRow); });
    connect(DeviceTree, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Subtracting half the dialog's size from the screen's centre gives the top left corner:
        // on a free area of 1920 x 1080 at the origin, (959, 539) less (249, 78) is (710, 461).
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TFormSel::done(int result) {
    // accept() and reject() both end here, and any other code, such as 5, becomes Rejected.
    QDialog::done(result == Accepted ? Accepted : Rejected);
}

void TFormSel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event comes again after each hide, so the flag limits the filling to the first one.
    // It is set before the call so that a nested show event cannot start a second filling.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormSel::FormShow() {
    emit Shown();
    DeviceTree->setRowCount(int(FRows.size()));
    for (int r = 0; r < int(FRows.size()); ++r) {
        const TSelectRow& row = FRows[size_t(r)];
        // The order must match the header labels set in the constructor, and the count must match
        // the six columns.
        const QString values[] = {row.Index, row.SN, row.Name, row.FW, row.SPI, row.Driver};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(QStringLiteral(" ") + values[c]);
            if (row.Unsupported) {
                item->setForeground(kUnsupportedColor);
                item->setToolTip(kUnsupportedHint);
            }
            // The table takes ownership of the item.
            DeviceTree->setItem(r, c, item);
        }
    }
    // Selecting comes after the filling, so a SelectedChange handler finds all cells in place.
    // With no rows nothing becomes current and no signal is sent.
    if (!FRows.empty()) {
        DeviceTree->setCurrentCell(0, 0);
    }
    DeviceTree->setFocus();
}

void TFormSel::DeviceTreeItemSelectedChange(int row, int previousRow) {
    // A move from column 1 to column 3 of row 2 arrives as 2 and 2 and is dropped; row is -1 when
    // no cell is current.
    if (row >= 0 && row != previousRow) {
        emit SelectedChange(row);
    }
}

void TFormSel::ButtonIndicateClick() {
    if (DeviceTree->currentRow() >= 0) {
        emit Indicate(DeviceTree->currentRow());
    }
}

bool TFormSel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (watched == DeviceTree && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        accept();
        return true;
    }
    // Space indicates only from the grid; on a button it falls through to the base class and still
    // presses that button.
    if (watched == DeviceTree && key == Qt::Key_Space) {
        ButtonIndicateClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace cmd
