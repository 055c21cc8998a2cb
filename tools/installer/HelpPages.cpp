// Help pages shipped with the program, one HTML page per topic id, plus an index.
#include "installer/HelpPages.h"

#include <QFile>

#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/FileOps.h"

namespace ds::install {
namespace {

struct Page {
    int topic;  // 0: the index page
    const char* title;
    const char* body;
};

const Page kPages[] = {
    {0, "账套管理器帮助",
     "<p>"
     "账套管理器管理本机的全部账套：创建空白账套或学习账套、编辑、备份与恢复、修复、删除与撤消删除"
     "。</p>"
     "<ul><li><a href=\"100001.html\">创建账套</a></li>"
     "<li><a href=\"100002.html\">备份与恢复</a></li>"
     "<li><a href=\"100003.html\">如何隐藏账套</a></li>"
     "<li><a href=\"100004.html\">客户端链接服务器账套</a></li></ul>"},
    {100001, "创建账套",
     "<p>点击“1."
     "创建空白账套”，按向导依次指定账套模板、账套与企业信息、账套选项、导入数据和存储文件夹。"
     "企业名称为必填项，且不能少于6个字。</p>"
     "<p>点击“2.创建学习账套”将基于示例模板创建一个含演示数据的学习账套，可用于熟悉软件操作。</p>"},
    {100002, "备份与恢复",
     "<p>在“账套操作”菜单中选择“备份账套”，将当前账套备份为扩展名为 .ztk 的备份文件。"
     "选择“备份恢复...”并指定备份文件或账套文件，即可通过恢复向导重新登记该账套。</p>"},
    {100003, "如何隐藏账套",
     "<p>在账套向导的存储路径页选中“隐藏该账套”，完成后该账套在账套管理器中不再显示。"
     "若要显示隐藏的账套，请在账套管理器窗口同时按下 Alt + Ctrl + Shift + M 四键。</p>"},
    {100004, "客户端链接服务器账套",
     "<p>客户端计算机不保存业务数据，而是通过链接账套文件（扩展名 "
     ".ztc）使用服务器计算机共享的账套。</p>"
     "<ol><li>确认服务器计算机已创建账套，并已将账套所在文件夹共享给本机。</li>"
     "<li>在客户端账套链接器中点击“1.创建链接账套”，选择服务器共享的账套文件（扩展名 .zth）。</li>"
     "<li>"
     "向导显示服务器账套的信息与系统选项（客户端不能修改），请指定链接文件的存储位置后完成向导。</"
     "li>"
     "<li>完成后选中链接账套，点击“确定”即可启动主程序。</li></ol>"
     "<p>若提示“不能连接到服务器”，请检查网络连接及服务器文件夹的共享权限。"
     "账套资料的编辑必须在服务器计算机上完成。</p>"},
};

QString pageHtml(const Page& p) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta "
               "charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;margin:1.5em;line-height:1.6}h1{font-size:1.3em;"
               "color:#1565c0}</style></head>\n<body>\n<h1>%1</h1>\n%2\n"
               "<p><a href=\"index.html\">返回目录</a></p>\n</body>\n</html>\n")
        .arg(QString::fromUtf8(p.title), QString::fromUtf8(p.body));
}

}  // namespace

QString helpPageFile(int topicId) {
    return topicId == 0 ? QStringLiteral("Help/index.html")
                        : QStringLiteral("Help/%1.html").arg(topicId);
}

QStringList writeHelpPages(const QString& programFolder) {
    QStringList written;
    for (const Page& p : kPages) {
        const QString rel = helpPageFile(p.topic);
        const QString target = programFolder + QLatin1Char('/') + rel;
        const QString tmp = FileOps::siblingTempPath(target);
        QFile f(tmp);
        const QByteArray bytes = pageHtml(p).toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            f.close();
            QFile::remove(tmp);
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("Installer.writeHelpPages"),
                           QStringLiteral("无法写入帮助文件“") + target + QStringLiteral("”。"));
        }
        f.close();
        FileOps::replaceFile(tmp, target);
        written << rel;
    }
    return written;
}

}  // namespace ds::install
