#pragma once
// Demonstration data of a medical-device and reagent distributor, always the same rows.
namespace ds::db {
class Connection;
}

namespace ds::install {

void fillSampleData(db::Connection& c);

}  // namespace ds::install
