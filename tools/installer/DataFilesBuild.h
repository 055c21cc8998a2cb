#pragma once
// Building one database file: written beside the target, stamped, renamed into place.
#include <QString>
#include <cstdint>
#include <functional>

namespace ds::db {
class Connection;
}

namespace ds::install {

void buildDataFile(const QString& target, int32_t workgroupId,
                   const std::function<void(db::Connection&)>& fill);

}  // namespace ds::install
