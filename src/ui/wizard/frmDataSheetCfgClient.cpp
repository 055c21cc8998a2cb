// The link run of the data-sheet wizard in a client installation (the server's data sheet shown
// read-only, only the link file's folder asked for) and the wizard's help.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/host/Help.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace ds::ui {

void frmDataSheetCfg::UseClientCaptions() {
    SetPage(1, QStringLiteral("浏览服务器共享账套信息"),
            QStringLiteral(
                "客户端计算机禁止对服务器账套资料进行编辑，您必须到服务器计算机中完成此项工作。"
                "企业所有的经营数据全部存储于服务器计算机的账套中。"));
    SetPage(2, QStringLiteral("浏览服务器共享账套的系统选项"),
            QStringLiteral("浏览共享账套的默认参数。这些参数以后还可以在程序中通过“系统选项"
                           "”重新进行设置。"));
    SetPage(4, QStringLiteral("修改账套链接文件存储路径"),
            QStringLiteral("您可以更改账套链接文件的默认存储位置。所有的数据保存到服务器账"
                           "套，该链接文件不保存任何业务数据。"));
}

// A client link shows the server's data sheet read-only and asks only where the link file goes.
void frmDataSheetCfg::InitClientLink() {
    setWindowTitle(QStringLiteral("账套链接向导"));
    m_ui.lblDetServerFileCap->setVisible(true);
    m_ui.lblDetServerFile->setVisible(true);
    SkipStep(WizardPage::Template);
    SkipStep(WizardPage::Import);
    SkipStep(WizardPage::Options);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui.fraSheetInfo, m_ui.fraBizInfo, m_ui.fraDecimal,
                                         m_ui.fraWarning, m_ui.fraOthers, m_ui.txtSheetRemark})
        w->setEnabled(false);
    m_ui.lblDBSaveTo->setText(QStringLiteral("链接文件存储到："));
    m_curStep = -1;
    NavStep(1);
}

void frmDataSheetCfg::btnHelp_Click() {
    int topic = HelpTopicCreate;
    if (IsClientInstallation())
        topic = HelpTopicClientLink;
    else if (m_cfgType == CfgKind::Restore)
        topic = HelpTopicBackup;
    ShowHelpTopic(this, topic);
}

}  // namespace ds::ui
