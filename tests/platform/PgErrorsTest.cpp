// PostgreSQL failures are told by SQLSTATE, whatever language the server speaks.
#include <gtest/gtest.h>

#include "platform/db/pg/PgErrors.h"

using namespace ds;

TEST(PgErrors, EachSqlStateHasItsNumber) {
    struct Case {
        const char* state;
        int32_t number;
    };
    const Case cases[] = {
        {"28P01", ErrNo::AuthFailed},         {"28000", ErrNo::AuthFailed},
        {"08006", ErrNo::PathNotValid},       {"08001", ErrNo::PathNotValid},
        {"57P01", ErrNo::PathNotValid},       {"57P03", ErrNo::PathNotValid},
        {"3D000", ErrNo::FileMissingOrNotDb}, {"XX001", ErrNo::FileMissingOrNotDb},
        {"XX002", ErrNo::FileMissingOrNotDb}, {"42501", ServerError::NoPrivilege},
        {"25006", ErrNo::PermissionDenied},   {"55006", ErrNo::ExclusivelyLocked},
        {"40P01", ErrNo::ExclusivelyLocked},  {"53100", ErrNo::DiskFull},
        {"58030", ErrNo::DiskIoError},        {"23505", ErrNo::DuplicateValue},
        {"42P01", ErrNo::TableNotFound},      {"25P02", ErrNo::InTransaction},
        {"42601", ErrNo::CommandError},       {"23502", ErrNo::CommandError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::detail::pgErrorNumber(QString::fromLatin1(c.state)), c.number) << c.state;
}
