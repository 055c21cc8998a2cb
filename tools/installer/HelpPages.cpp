// Help pages shipped with the program, one HTML page per topic id, plus an index.
#include "installer/HelpPages.h"

#include <QFile>

#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/fs/FileOps.h"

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
     "<p>客户端计算机不保存业务数据。它的每个账套都是一个账套链接文件（扩展名 .ztc），"
     "链接到服务器计算机共享的账套文件（扩展名 .zth）：通过链接读写的都是服务器账套中的数据。</p>"
     "<h2>准备</h2>"
     "<p>服务器计算机上已创建账套，并已把账套所在的文件夹共享出来。在本机上挂载这个网络共享"
     "（例如挂载到 /mnt/server），使文件管理器中能看到服务器的账套文件。</p>"
     "<h2>创建链接</h2>"
     "<ol><li>点击“1.创建链接账套”；列表中已有链接时，点击“账套操作”&gt;“创建链接账套”。</li>"
     "<li>在“打开服务器共享账套”对话框中，到挂载的网络共享文件夹里选中服务器账套文件（.zth）。</li>"
     "<li>向导的“浏览服务器共享账套信息”页显示服务器账套的名称、代号和企业信息。这些资料只能在"
     "服务器计算机上修改，这里不能编辑。</li>"
     "<li>“修改账套链接文件存储路径”页指定链接文件存放的文件夹，默认为本机的账套文件夹。</li>"
     "<li>最后一页列出账套类型、名称、链接文件的存储位置和服务器账套文件；点击“完成”创建链接，"
     "再点击“确定”。</li></ol>"
     "<p>所选的服务器账套已经链接到本机时，会提示“服务器账套已经链接”：点击“是”打开已有的链接，"
     "点击“否”仍然创建一个新的链接，点击“取消”不做任何操作。</p>"
     "<h2>打开</h2>"
     "<p>选中链接，点击“确定”或双击即启动主程序。列表下方的状态行显示所选链接的服务器账套文件。</p>"
     "<h2>服务器账套不可用</h2>"
     "<p>服务器计算机关机、网络共享没有挂载，或服务器上的账套被移走时，列表中该链接显示“服务器账套"
     "不可用”的图标，状态行用红字写明原因；打开时提示“服务器账套不可用”，并写明是哪个服务器账套"
     "文件。这时本机的链接文件是完好的，不要删除它：接通服务器或挂载共享后即可再次打开；服务器上的"
     "账套已移到别处时，请重新链接。</p>"
     "<h2>重新链接</h2>"
     "<p>选中链接，点击“账套操作”&gt;“重新链接...”（也可在列表中点右键），选择服务器账套文件的新"
     "位置。链接保留原来的名称和标识，只是改为指向所选的服务器账套文件。所选文件不是可用的服务器"
     "账套时，链接保持原样；所选账套与链接原来的账套不是同一个账套时，会先请您确认。</p>"
     "<h2>删除链接</h2>"
     "<p>选中链接，点击“账套操作”&gt;“删除”，或按 Delete 键，确认后即删除。删除的只是本机的链接"
     "文件，服务器计算机上的账套及其中的数据不受任何影响。链接文件不放入回收站，需要时可随时重新"
     "创建链接。</p>"
     "<h2>可能遇到的提示</h2>"
     "<ul><li>“服务器账套不可用”：见上文。</li>"
     "<li>“服务器账套文件“…”不可用，无法链接”：所选文件已经损坏、不是本系统的账套，或者本身就是"
     "一个链接文件。请选择服务器上的 .zth 账套文件。</li>"
     "<li>“指定的服务器账套未经初始化，链接操作将被终止。”：服务器上的这个账套没有创建完成，请在"
     "服务器计算机上检查。</li>"
     "<li>“账套文件同名”：链接文件存储文件夹中已有同名的文件，请换一个文件夹。</li>"
     "<li>“账套链接文件“…”已经损坏”：本机的链接文件坏了。删除这个链接后重新创建即可，服务器账套"
     "不受影响。</li>"
     "<li>“无法重新链接 …: 文件正在使用中”：请先关闭正在使用这个链接的主程序。</li></ul>"
     "<p>管理员可以用命令行 datasheet-admin 的 link、relink、list 和 verify 命令设置和检查客户端的"
     "链接，详见安装说明。</p>"},
};

QString pageHtml(const Page& p) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta "
               "charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;margin:1.5em;line-height:1.6}h1{font-size:1.3em;"
               "color:#1565c0}h2{font-size:1.1em}</style></head>\n<body>\n<h1>%1</h1>\n%2\n"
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
