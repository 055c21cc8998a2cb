// ds-install: lays out a program folder.
//   ds-install <folder> [--main-programs <dir>] [--manager <file>] [--no-main-programs]
//              [--client | --standalone]   (writes the installation mode; default: left as it is)
//              [--group NAME | --no-group] (the group sharing the data folders; default: as it is)
//              [--server --host HOST [--port PORT] [--user USER] [--sslmode MODE]
//                        [--server-group ROLE] [--server-template DB] [--prepare-as ADMIN]]
//                                          (a server installation: new data sheets are databases on
//                                           that PostgreSQL server; the password stays in libpq's
//                                           password or service file; with --client, only where
//                                           the client finds the server's data sheets. With
//                                           --prepare-as, that administrator login makes the group
//                                           role and the template database first)
// The main-program stand-ins default to the ones built beside this tool.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/fs/FileModes.h"

int main(int argc, char** argv) {
    ds::FileModes::restrictToOwner();  // the installer's own files too: nothing for everyone
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    ds::install::InstallOptions o;
#ifdef DS_STANDIN_DIR
    o.mainProgramFolder = QStringLiteral(DS_STANDIN_DIR);
#endif
    QString folder;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if ((a == QLatin1String("--main-programs") || a == QLatin1String("--manager")) &&
            i + 1 < args.size()) {
            (a == QLatin1String("--manager") ? o.managerExecutable : o.mainProgramFolder) =
                args[++i];
        } else if (a == QLatin1String("--client") || a == QLatin1String("--standalone")) {
            o.clientMode = a == QLatin1String("--client");
        } else if (a == QLatin1String("--group") && i + 1 < args.size()) {
            o.group = args[++i];
        } else if (a == QLatin1String("--no-group")) {
            o.group = QString();
        } else if (a == QLatin1String("--server")) {
            if (!o.server) o.server = ds::ServerSettings{};
        } else if ((a == QLatin1String("--host") || a == QLatin1String("--port") ||
                    a == QLatin1String("--user") || a == QLatin1String("--sslmode") ||
                    a == QLatin1String("--server-group") ||
                    a == QLatin1String("--server-template") ||
                    a == QLatin1String("--prepare-as")) &&
                   i + 1 < args.size()) {
            if (!o.server) o.server = ds::ServerSettings{};
            const QString v = args[++i];
            if (a == QLatin1String("--host")) o.server->host = v;
            if (a == QLatin1String("--user")) o.server->user = v;
            if (a == QLatin1String("--sslmode")) o.server->sslMode = v;
            if (a == QLatin1String("--server-group")) o.server->group = v;
            if (a == QLatin1String("--server-template")) o.server->templateDb = v;
            if (a == QLatin1String("--prepare-as")) o.prepareAs = v;
            if (a == QLatin1String("--port")) {
                bool ok = false;
                o.server->port = v.toInt(&ok);
                if (!ok || o.server->port <= 0 || o.server->port > 65535) {
                    err << "端口无效: " << v << '\n';
                    return 2;
                }
            }
        } else if (a == QLatin1String("--no-main-programs")) {
            o.mainProgramFolder.clear();
        } else if (a.startsWith(QLatin1String("--")) || !folder.isEmpty()) {
            err << "用法: ds-install <程序文件夹> [--main-programs <文件夹>] [--manager <文件>] "
                   "[--no-main-programs] [--client|--standalone] [--group 用户组|--no-group] "
                   "[--server --host 主机 [--port 端口] [--user 用户] [--sslmode 模式] "
                   "[--server-group 组角色] [--server-template 模板数据库] [--prepare-as "
                   "管理员]]\n";
            return 2;
        } else {
            folder = a;
        }
    }
    if (o.server && o.server->host.trimmed().isEmpty()) {
        err << "--server、--port、--user、--sslmode、--server-group、--server-template 和 "
               "--prepare-as 需要 --host 主机\n";
        return 2;
    }
    if (folder.isEmpty()) {
        err << "用法: ds-install <程序文件夹> [--main-programs <文件夹>] [--manager <文件>] "
               "[--no-main-programs] [--client|--standalone] [--group 用户组|--no-group]\n";
        return 2;
    }
    try {
        const auto r = ds::install::installProgramFolder(folder, o);
        out << "已安装到 " << QFileInfo(folder).absoluteFilePath() << ": 新建 " << r.created.size()
            << " 个文件, 保留 " << r.kept.size() << " 个已有文件\n";
        for (const QString& k : r.kept) out << "  保留 " << k << '\n';
        return 0;
    } catch (const ds::AppError& e) {
        err << "安装失败: " << e.description() << " [" << e.number() << "] " << e.source() << '\n';
        return 1;
    }
}
