// The second backup folder in the options window, and the passphrase the window asks for when an
// encrypted backup is read.
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "UiFixture.h"
#include "dbtools/BackupReader.h"
#include "dbtools/EncryptedBackup.h"
#include "dbtools/SecondCopy.h"
#include "platform/Settings.h"
#include "support/BackupSheets.h"
#include "support/FakeScheduler.h"
#include "ui/dialogs/PassphrasePrompt.h"
#include "ui/dialogs/frmOptions.h"
#include "ui/host/ModalSeam.h"

namespace ds::test {
namespace {

class SecondCopyWindowTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        fake = std::make_unique<FakeScheduler>(p.file("fake-bin"));
        WriteScript(p.file("datasheet-admin"), "#!/bin/sh\nexit 0\n");
        Settings::set("BackupSchedule", "AdminProgram", p.file("datasheet-admin"));
        nas = p.file("nas");
        QDir().mkpath(nas);
        passFile = p.file("pass.txt");
        QFile f(passFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sesame 芝麻\n");
    }
    void TearDown() override {
        ui::setModalHook({});
        BackupReader::SetPassphraseSource({});
        UiFixture::TearDown();
    }

    std::unique_ptr<FakeScheduler> fake;
    QString nas, passFile;
};

TEST_F(SecondCopyWindowTest, OptionsStoreTheSecondFolderAndRefuseWhatCannotWork) {
    struct Case {
        const char* name;
        QString folder;
        bool encrypt;
        QString passphraseFile;
        QString message;  // empty: accepted
    };
    const Case cases[] = {
        {"missing folder", p.file("gone"), false, QString(),
         "第二备份位置“" + p.file("gone") + "”不存在。"},
        {"no passphrase file", nas, true, QString(), "请选择口令文件。"},
        {"passphrase file gone", nas, true, p.file("none.txt"),
         "口令文件“" + p.file("none.txt") + "”不存在。"},
        {"encrypted", nas, true, passFile, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clear();
        ui::frmOptions o(false);
        EXPECT_FALSE(o.spnSecondKeep->isEnabled());  // nothing set yet: nothing to keep
        o.txtSecondFolder->setText(c.folder);
        EXPECT_TRUE(o.spnSecondKeep->isEnabled());
        o.spnSecondKeep->setValue(4);
        o.chkSecondEncrypt->setChecked(c.encrypt);
        EXPECT_EQ(o.txtPassphraseFile->isEnabled(), c.encrypt);
        o.txtPassphraseFile->setText(c.passphraseFile);
        o.btnOk->click();
        if (!c.message.isEmpty()) {
            EXPECT_NE(o.result(), QDialog::Accepted);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.message);
            EXPECT_FALSE(SecondCopyConfig::Load().enabled());
            continue;
        }
        EXPECT_EQ(o.result(), QDialog::Accepted) << host.texts().join('\n').toStdString();
        const SecondCopyConfig saved = SecondCopyConfig::Load();
        EXPECT_EQ(saved.folder, nas);
        EXPECT_EQ(saved.keep, 4);
        EXPECT_TRUE(saved.encrypt);
        EXPECT_EQ(saved.passphraseFile, passFile);
        EXPECT_FALSE(saved.mountRoot.isEmpty());
        EXPECT_FALSE(ReadText(Settings::filePath()).contains("sesame"));
        // Opened again, the window shows what was stored.
        ui::frmOptions again(false);
        EXPECT_EQ(again.txtSecondFolder->text(), nas);
        EXPECT_EQ(again.spnSecondKeep->value(), 4);
        EXPECT_TRUE(again.chkSecondEncrypt->isChecked());
        EXPECT_EQ(again.txtPassphraseFile->text(), passFile);
    }
}

TEST_F(SecondCopyWindowTest, AnEncryptedBackupIsReadWithThePassphraseTypedInAPasswordField) {
    const QString sheet = p.file("DataBook/DataSheets/总店.zth");
    const QString guid = RegisterBlankSheet(sheet, "总店", "001");
    const QString enc = p.file("总店.ztk");
    EncryptedBackup::Encrypt(sheet, enc, "sesame 芝麻");
    ui::InstallPassphrasePrompt();

    struct Case {
        const char* name;
        QString typed;  // null: cancelled
        bool opens;
        QString reason;
    };
    const Case cases[] = {
        {"right", "sesame 芝麻", true, QString()},
        {"wrong", "sesame", false, "口令不正确"},
        {"cancelled", QString(), false, "没有提供口令"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        ui::setModalHook([&](QDialog& d) {
            auto* input = qobject_cast<QInputDialog*>(&d);
            ASSERT_NE(input, nullptr);
            ++asked;
            EXPECT_EQ(input->objectName(), "passphraseDialog");
            EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
            EXPECT_TRUE(input->labelText().contains("“总店.ztk”已加密"));
            if (c.typed.isNull()) {
                d.reject();
                return;
            }
            input->setTextValue(c.typed);
            d.accept();
        });
        try {
            const auto reader = BackupReader::open(enc);
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(reader->kind(), BackupReader::Kind::Encrypted);
            EXPECT_EQ(reader->ownGuid(), guid);
        } catch (const BackupReader::Refusal& e) {
            EXPECT_FALSE(c.opens) << e.description().toStdString();
            EXPECT_EQ(e.reason(), c.reason);
        }
        EXPECT_EQ(asked, 1);
    }
}

}  // namespace
}  // namespace ds::test
