#include "ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>

extern char** environ;

namespace ds::bench {

ChildResult runChild(const QString& program, const QStringList& args, const QString& out,
                     const QString& err, const QStringList& env) {
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const auto& a : args) argStore.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : env) envStore.push_back(e.toUtf8());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const QByteArray o = QFile::encodeName(out);
    const QByteArray e = QFile::encodeName(err);
    posix_spawn_file_actions_addopen(&fa, 1, o.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, e.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ChildResult r;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return r;
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    r.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&fa);
    r.peakKb = u.ru_maxrss;
    r.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ChildResult runMeasured(const QString& program, const QStringList& args, const QString& out,
                        const QStringList& env) {
    QTemporaryFile report;
    report.open();
    ChildResult r = runChild(QStringLiteral("/usr/bin/time"),
                             QStringList{QStringLiteral("-f"), QStringLiteral("%M"),
                                         QStringLiteral("-o"), report.fileName(), program} +
                                 args,
                             out, QStringLiteral("/dev/null"), env);
    report.seek(0);
    r.peakKb = QString::fromLatin1(report.readAll()).trimmed().split('\n').last().toLong();
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double selfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double selfAndChildrenCpuSeconds() {
    rusage c{};
    getrusage(RUSAGE_CHILDREN, &c);
    return selfCpuSeconds() + static_cast<double>(c.ru_utime.tv_sec + c.ru_stime.tv_sec) +
           static_cast<double>(c.ru_utime.tv_usec + c.ru_stime.tv_usec) / 1e6;
}

double pair(const char* label, int runs, const std::function<Sample()>& ours,
            const std::function<Sample()>& reference) {
    std::vector<double> aw, ac, bw, bc;
    for (int i = 0; i < runs; ++i) {
        const Sample a = ours();
        const Sample b = reference();
        aw.push_back(a.wall);
        ac.push_back(a.cpu);
        bw.push_back(b.wall);
        bc.push_back(b.cpu);
    }
    const double w = median(aw) / median(bw);
    std::printf(
        "%-28s ours %8.3f s  reference %8.3f s  ratio %5.2f   (cpu %7.3f / %7.3f s, %5.2f)\n",
        label, median(aw), median(bw), w, median(ac), median(bc), median(ac) / median(bc));
    std::fflush(stdout);
    return w;
}

}  // namespace ds::bench
