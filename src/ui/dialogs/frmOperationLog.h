#pragma once
// "操作日志": the operation log of the installation, filtered by dates, sheet, operation, account
// and result, newest entries shown; the state of the log's chain above; exports of the filtered
// entries as CSV (UTF-8 with a byte-order mark) and as PDF. Each export is itself recorded.
#include <QDialog>
#include <functional>
#include <memory>

#include "records/OperationLog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace ds::ui {

class frmOperationLog : public QDialog {
    Q_OBJECT
  public:
    // `logPath` empty: the installation's log.
    explicit frmOperationLog(QWidget* owner = nullptr, const QString& logPath = QString());
    ~frmOperationLog() override;

    // How many entries the window lists at most (the newest); exports write every one.
    static constexpr int kShownEntries = 5000;

    // Reads the log again with the filters set.
    void Query();
    records::LogFilter Filter() const;
    void btnCsv_Click();
    void btnPdf_Click();

    // Asks where to save an export; tests answer instead of a file dialog. Empty: cancelled.
    using SavePathChooser = std::function<QString(QWidget* owner, const QString& title,
                                                  const QString& suggested, const QString& filter)>;
    static void setSavePathChooser(SavePathChooser chooser);

    QLabel* lblChain = nullptr;
    QLabel* lblCount = nullptr;
    QCheckBox* chkSince = nullptr;
    QCheckBox* chkUntil = nullptr;
    QDateEdit* dtSince = nullptr;
    QDateEdit* dtUntil = nullptr;
    QComboBox* cboSheet = nullptr;
    QComboBox* cboOperation = nullptr;
    QComboBox* cboAccount = nullptr;
    QComboBox* cboResult = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnCsv = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnClose = nullptr;
    QTreeWidget* lstEntries = nullptr;

  private:
    void BuildControls();
    void FillChoices();
    QString PeriodText() const;
    QString FiltersText() const;
    QString ChooseSavePath(const QString& title, const QString& suffix, const QString& filter);

    QString m_logPath;
    std::unique_ptr<records::OperationLog> m_log;
    records::ChainCheck m_check;
};

// Opens the window modally; a log that cannot be opened is reported.
void ShowOperationLog(QWidget* owner);

}  // namespace ds::ui
