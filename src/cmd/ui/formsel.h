#pragma once

#include "cmd/selectdevicesession_cmd.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTableWidget;

namespace cmd {

// The "Select Device" dialog: the listed devices, one per row, to pick the one to work with.
// Closing with OK (Connect, Enter or a double click) keeps the selected row; any other close is
// Abort. The form sees the keys before its controls.
class TFormSel : public QDialog {
    Q_OBJECT
public:
    explicit TFormSel(std::vector<TSelectRow> rows, QWidget* parent = nullptr);

    QTableWidget* DeviceTree = nullptr;
    QPushButton* ButtonIndicate = nullptr;
    QPushButton* ButtonConnect = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // Every close that is not OK ends as Abort (Rejected).
    void done(int result) override;

signals:
    void Shown();
    void SelectedChange(int row);
    void Indicate(int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void DeviceTreeItemSelectedChange(int row, int previousRow);
    void ButtonIndicateClick();

    std::vector<TSelectRow> FRows;
    bool FShown = false;
};

} // namespace cmd
