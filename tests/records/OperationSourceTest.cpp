#include <gtest/gtest.h>

#include "records/OperationSource.h"

namespace ds::records {
namespace {

TEST(OperationSource, EverySourceReadsBackFromItsText) {
    for (const OperationSource s :
         {OperationSource::Window, OperationSource::CommandLine, OperationSource::Schedule}) {
        OperationSource back = OperationSource::Window;
        ASSERT_TRUE(sourceFromText(sourceText(s), back)) << sourceText(s).toStdString();
        EXPECT_EQ(back, s);
    }
    OperationSource none = OperationSource::Schedule;
    EXPECT_FALSE(sourceFromText(QStringLiteral("脚本"), none));
    EXPECT_EQ(none, OperationSource::Schedule);
}

}  // namespace
}  // namespace ds::records
