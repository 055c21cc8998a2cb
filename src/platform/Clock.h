#pragma once
// The program's one reading of the time of day: stamps of backups and operations, dates written
// to data sheets, the age of leftovers. Tests set it instead of waiting for time to pass: in the
// test's own process with Clock::Override, in a program it starts with the environment variable
// DS_CLOCK_OFFSET_SECONDS (that program's clock runs that many seconds ahead, or behind when
// negative). Measuring how long something takes is no reading of the time of day: that stays on
// a monotonic timer.
#include <QDateTime>

namespace ds::Clock {

// The moment, in local time and in UTC.
QDateTime now();
QDateTime nowUtc();

// While it lives, the clock of this process stands at the moment it was set to and moves only
// when told. One at a time.
class Override {
  public:
    explicit Override(const QDateTime& at);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

    void set(const QDateTime& at);
    void advance(qint64 seconds);
};

}  // namespace ds::Clock
