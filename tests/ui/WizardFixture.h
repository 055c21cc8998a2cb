#pragma once
// An installed program folder, the data book, and a wizard driven the way a user drives it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "databook/DataBook.h"
#include "databook/dataBookCtler.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"
#include "support/WindowState.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::test {

using ui::frmDataSheetCfg;
namespace WizardPage = ui::WizardPage;

class WizardFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.install();
        gDataBook = std::make_unique<DataBook>();
        blank = ctl.DBBlankTmplFileDefaultPath();
        sample = ctl.DBSampleTmplFileDefaultPath();
        sheets = ctl.DBFilesFolder();
    }

    // A wizard of `kind` after Init (not shown).
    std::unique_ptr<frmDataSheetCfg> open(int kind) {
        auto w = std::make_unique<frmDataSheetCfg>();
        w->setCfgType(kind);
        w->QuitForm = [this](int mode) { quitModes.push_back(mode); };
        EXPECT_TRUE(w->Init());
        return w;
    }

    // Fills the required fields of page 1.
    static void fillSheet(frmDataSheetCfg& w, const QString& name,
                          const QString& company = QStringLiteral("青川医疗器械有限公司")) {
        w.txtSheetName()->setText(name);
        w.txtSheetCompany()->setText(company);
    }

    // Presses Next until the summary page shows (at most ten times).
    static void walkToSummary(frmDataSheetCfg& w) {
        for (int i = 0; i < 10 && w.CurStep() != WizardPage::Summary; ++i) w.btnNext()->click();
        ASSERT_EQ(w.CurStep(), WizardPage::Summary);
    }

    // The pages Next (or Back) shows until it stops moving.
    static std::vector<int> walk(frmDataSheetCfg& w, QPushButton* button, int last) {
        std::vector<int> seen;
        while (w.CurStep() != last && button->isEnabled() && seen.size() < 10) {
            button->click();
            seen.push_back(w.CurStep());
        }
        return seen;
    }

    static void pressChord(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key,
                        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QCoreApplication::sendEvent(target, &press);
    }

    static QByteArray digest(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QString writeJunk(const QString& name) {
        const QString p = folder.file(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("这不是账套文件，只是一段文字。\n");
        return p;
    }

    WindowState state;  // first: it outlives the other members
    FakeUserHost host;
    TempProgramFolder folder;
    dataBookCtler ctl;
    QString blank, sample, sheets;
    std::vector<int> quitModes;
};

}  // namespace ds::test
