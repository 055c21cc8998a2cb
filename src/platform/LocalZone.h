#pragma once
// The local time zone, read once per process.

namespace ds {

// With TZ unset the C library looks at /etc/localtime again on every date conversion (a stat
// each: listing 10,000 data sheets made some 80,000). Naming that same file in TZ keeps the zone
// and drops the checks. A TZ the user set is left alone. Call first thing in main.
void ReadLocalZoneOnce();

}  // namespace ds
