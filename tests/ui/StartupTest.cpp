// Start-up: list mode with a data book, launcher mode without one, the debug switch.
#include <QApplication>

#include "UiFixture.h"
#include "ui/host/modCommon.h"

namespace ds::test {
namespace {

TEST(DebugSwitch, AnyCaseAnywhereAsASubstring) {
    struct Case {
        QStringList args;
        bool debug;
    };
    const Case cases[] = {
        {{}, false},           {{"-Debug"}, true},  {{"x.zth", "-DEBUG"}, true},
        {{"-debugger"}, true}, {{"--debug"}, true}, {{"-De", "bug"}, false},
        {{"debug"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::IsDebugCommandLine(c.args), c.debug) << c.args.join(' ').toStdString();
}

class StartupTest : public ::testing::Test {
  protected:
    WindowState state;
    FakeUserHost host;
    TempProgramFolder p;
};

TEST_F(StartupTest, WithoutADataBookOnlyTheMainProgramIsLaunched) {
    p.createWorkgroups();
    EXPECT_EQ(ui::OpenDataSheetsList(0, nullptr), nullptr);
    EXPECT_FALSE(gBussiness);
    ASSERT_EQ(host.messages.size(), 2u) << host.texts().join("\n").toStdString();
    EXPECT_EQ(host.last().text, QStringLiteral("未在当前路径搜索到岱衡主程序。程序启动失败。"));
    EXPECT_EQ(host.last().title, QStringLiteral("系统警告"));
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
}

TEST_F(StartupTest, WithADataBookTheListWindowOpens) {
    p.createWorkgroups();
    p.createDataBook();
    ui::frmDataSheetsList* list = ui::OpenDataSheetsList(0, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(gBussiness);
    EXPECT_TRUE(host.messages.empty()) << host.texts().join("\n").toStdString();
    delete list;
}

}  // namespace
}  // namespace ds::test
