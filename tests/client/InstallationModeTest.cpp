// How an installation comes to run as a client: the installation file the installer writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/InstallationMode.h"

namespace ds::test {
namespace {

TEST(InstallationMode, OnlyAClientModeMakesAClientInstallation) {
    QTemporaryDir p;
    EXPECT_EQ(InstallationMainProKind(p.path()), 0);  // no file: an ordinary installation
    struct Case {
        const char* text;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {"[Installation]\nMode=client\n", 3},
        {"[Installation]\nMode= CLIENT \n", 3},
        {"[Installation]\nMode=standalone\n", 0},
        {"[Installation]\nMode=server\n", 0},
        {"[Installation]\n", 0},
        {"Mode=client\n", 0},
    };
    QDir().mkpath(p.path() + "/DataBook");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QFile f(InstallationFilePath(p.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        EXPECT_EQ(InstallationMainProKind(p.path()), c.kind);
    }
}

TEST(InstallationMode, WrittenModeIsReadBack) {
    QTemporaryDir p;
    EXPECT_EQ(InstallationFilePath(p.path()), p.path() + "/DataBook/installation.ini");
    WriteInstallationMode(p.path(), true);
    EXPECT_EQ(InstallationMainProKind(p.path()), ClientMainProKind);
    WriteInstallationMode(p.path(), false);
    EXPECT_EQ(InstallationMainProKind(p.path()), 0);
}

}  // namespace
}  // namespace ds::test
