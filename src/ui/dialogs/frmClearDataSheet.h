#pragma once
// The confirmation of "清空数据...": names the data sheet, says what goes and what stays, offers
// to book the current stock as the opening stock (ticked), and enables "清空" only once the
// sheet's name has been typed exactly.
#include <QDialog>

#include "ui/host/IUIView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ds::ui {

class frmClearDataSheet : public QDialog, public IUIView {
    Q_OBJECT
  public:
    frmClearDataSheet(const QString& sheetName, QWidget* owner = nullptr);

    bool IsOpeningStockChecked() const;
    bool IsNameConfirmed() const;
    void ViewUpdate() override;
    // Closes with "清空" only when the name was typed exactly.
    void accept() override;

    QLabel* lblWarning = nullptr;
    QCheckBox* chkOpeningStock = nullptr;
    QLabel* lblConfirm = nullptr;
    QLineEdit* txtConfirmName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

  private:
    void txtConfirmName_Change();

    QString m_sheetName;
};

}  // namespace ds::ui
