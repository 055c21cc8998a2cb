#include "platform/Clock.h"

#include <QtGlobal>
#include <atomic>
#include <limits>

namespace ds::Clock {
namespace {

constexpr qint64 kNotSet = std::numeric_limits<qint64>::min();

// Milliseconds since the epoch the overridden clock stands at; read from any thread.
std::atomic<qint64> g_fixed{kNotSet};

qint64 offsetSeconds() {
    static const qint64 offset = [] {
        bool ok = false;
        const qint64 v = qEnvironmentVariable("DS_CLOCK_OFFSET_SECONDS").toLongLong(&ok);
        return ok ? v : 0;
    }();
    return offset;
}

}  // namespace

QDateTime nowUtc() {
    const qint64 fixed = g_fixed.load();
    if (fixed != kNotSet) return QDateTime::fromMSecsSinceEpoch(fixed, Qt::UTC);
    return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds());
}

QDateTime now() { return nowUtc().toLocalTime(); }

Override::Override(const QDateTime& at) {
    Q_ASSERT(g_fixed.load() == kNotSet);
    set(at);
}

Override::~Override() { g_fixed.store(kNotSet); }

void Override::set(const QDateTime& at) { g_fixed.store(at.toMSecsSinceEpoch()); }

void Override::advance(qint64 seconds) { g_fixed.fetch_add(seconds * 1000); }

}  // namespace ds::Clock
