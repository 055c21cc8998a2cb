// Workgroup files: the cost of the password hashes and files written with older parameters.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "platform/db/Workgroup.h"

using namespace ds;
using namespace ds::db;

TEST(Workgroup, NewHashesAreCheapAndHashesOfEarlierFilesStillVerify) {
    QTemporaryDir dir;
    const QString wg = dir.filePath("test.ztw");
    Workgroup::create(wg, 77);
    Workgroup::setUser(wg, "new", "370958");
    auto hashOf = [&](const QString& user) {
        return Connection::openUnchecked(wg, false, true)
            ->scalar("SELECT passwordHash FROM Users WHERE name=?", {user})
            .toString();
    };
    // Argon2id with 2 MiB and two passes: each hash names its own parameters.
    EXPECT_TRUE(hashOf("new").startsWith("$argon2id$v=19$m=2048,t=2,p=1$"))
        << hashOf("new").toStdString();

    // A hash written with the interactive preset, as earlier installers did.
    ASSERT_EQ(sodium_init() >= 0, true);
    char old[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(old, "209746", 6, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    Connection::openUnchecked(wg, false)->execute(
        "INSERT INTO Users (name, passwordHash) VALUES ('old', ?)", {QString::fromLatin1(old)});
    EXPECT_TRUE(hashOf("old").contains("m=65536"));

    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"new", "370958", true},  {"NEW", "370958", true},  // user names ignore case
        {"new", "209746", false}, {"old", "209746", true},
        {"old", "370958", false}, {"nobody", "370958", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        SCOPED_TRACE(c.password);
        try {
            EXPECT_EQ(Workgroup::authenticate(wg, c.user, c.password), 77);
            EXPECT_TRUE(c.accepted);
        } catch (const AppError& e) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(e.number(), ErrNo::AuthFailed);
        }
    }
}
