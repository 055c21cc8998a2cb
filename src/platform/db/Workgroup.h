#pragma once
// Workgroup files: SQLite files holding user accounts with Argon2id password hashes, and the
// workgroup's identity, which every data file of the workgroup carries as its application id.
#include <QString>
#include <cstdint>

namespace ds::db::Workgroup {

// Creates (or keeps) a workgroup file with the given identity.
void create(const QString& path, int32_t workgroupId);
// Adds a user or changes its password.
void setUser(const QString& path, const QString& user, const QString& password);
// Checks user and password; returns the workgroup identity. Raises 0x80040E4D on a missing
// user or a wrong password, 0x80004005 when the file is no workgroup file.
int32_t authenticate(const QString& path, const QString& user, const QString& password);
// Marks a data file as belonging to a workgroup.
void stamp(const QString& dataFile, int32_t workgroupId);

}  // namespace ds::db::Workgroup
