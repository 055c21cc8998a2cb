#pragma once
// Version information of a main-program executable.
//
// A Linux executable carries it the way the suite's programs carry it: a fixed-info block in
// the file, found by the marker "VS_VERSION_INFO" (NUL-terminated, 16 bytes) followed by
// thirteen little-endian 32-bit words: signature 0xFEEF04BD, structure version, file version
// (high, low), product version (high, low), flags mask, flags, operating system, file type,
// file subtype, file date (high, low). The main-program stand-in embeds one in a data section.
#include <QString>
#include <array>
#include <cstdint>

namespace ds {

struct FixedFileInfo {
    uint32_t signature = 0xFEEF04BD;
    uint32_t strucVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

// The seven fields, in order.
struct VersionRecord {
    QString strucVersion;
    QString fileVersion;
    QString productVersion;
    QString fileFlags;
    QString fileOS;
    QString fileType;
    QString fileSubtype;
};

// Formats a fixed-info block as the seven fields.
VersionRecord FormatVersionRecord(const FixedFileInfo& info);

// Reads the version record of an executable; shows "不能获取主程序的版本信息" when the file has
// none and "获取主程序的版本信息时出错" when it cannot be read, and returns an empty record then.
VersionRecord ReadVersionRecord(const QString& path);

}  // namespace ds
