// The wizard's creation page shows how far the writing of a new data sheet got: a bar that
// advances table by table (weighted by rows) during an import from a large source.
#include <QProgressBar>
#include <set>

#include "BigSource.h"
#include "WizardFixture.h"
#include "ui/host/QtUserHost.h"

namespace ds::test {
namespace {

// Records like the fake and shows progress the way the windowed host does: on the routed bar.
class RoutingHost : public FakeUserHost {
  public:
    void beginProgress(const QString& caption, qint64 total) override {
        FakeUserHost::beginProgress(caption, total);
        ui::ProgressRoute::show(0, total, caption);
    }
    void stepProgress(qint64 done, qint64 total, const QString& text) override {
        FakeUserHost::stepProgress(done, total, text);
        ui::ProgressRoute::show(done, total, text);
    }
};

TEST_F(WizardFixture, ProgressBarAdvancesDuringAnImportFromTheLargeSource) {
    const QString source = folder.file("big-source.zth");
    bench::generateSource(source, bench::SourceSize{}.scaled(0.03));
    RoutingHost routing;

    auto w = open(ui::CfgKind::Blank);
    fillSheet(*w, QStringLiteral("大量导入"));
    w->txtImptSourceDB()->setText(source);
    w->chkImptPro()->setChecked(true);
    w->chkImptCus()->setChecked(true);
    w->chkImptSup()->setChecked(true);
    w->chkImptStock()->setChecked(true);
    walkToSummary(*w);

    std::vector<std::pair<int, int>> seen;  // (value, maximum) of the bar as it changed
    QObject::connect(w->prgCreate(), &QProgressBar::valueChanged, w.get(),
                     [&](int v) { seen.emplace_back(v, w->prgCreate()->maximum()); });
    bool visibleWhileWorking = false;
    QObject::connect(w->prgCreate(), &QProgressBar::valueChanged, w.get(),
                     [&] { visibleWhileWorking |= !w->prgCreate()->isHidden(); });
    w->btnNext()->click();
    ASSERT_EQ(w->CurStep(), WizardPage::Done) << routing.texts().join("\n").toStdString();

    // The import reported rows: its steps rise to the total, with the table being imported.
    const auto import = std::find_if(routing.progress.begin(), routing.progress.end(),
                                     [](const auto& r) { return r.caption == "正在导入数据..."; });
    ASSERT_NE(import, routing.progress.end());
    EXPECT_GT(import->total, 6000 + 15000);  // products and stock lines weigh their rows
    ASSERT_GE(import->steps.size(), 3u);
    EXPECT_TRUE(std::is_sorted(import->steps.begin(), import->steps.end()));
    EXPECT_EQ(import->steps.back().first, import->total);
    EXPECT_TRUE(import->texts.join("|").contains(QStringLiteral("正在导入商品资料（6,000 行）")))
        << import->texts.join("|").toStdString();
    EXPECT_TRUE(import->ended);
    EXPECT_EQ(routing.progressDepth, 0);

    // And the bar moved through several values up to its end.
    std::set<int> values;
    bool reachedEnd = false;
    for (const auto& [v, max] : seen) {
        values.insert(v);
        reachedEnd |= max > 0 && v == max;
    }
    EXPECT_GE(values.size(), 3u);
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(visibleWhileWorking);
    // Once done, the page no longer shows it.
    EXPECT_TRUE(w->prgCreate()->isHidden());
}

}  // namespace
}  // namespace ds::test
