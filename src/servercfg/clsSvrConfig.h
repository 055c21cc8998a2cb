#pragma once
// How a client reaches the suite's server: name, address, port, login time-out and a key,
// kept in the server connection file that the server side leaves on the desktop for clients,
// plus the server's own listening port in the settings store.
#include <QString>
#include <cstdint>
#include <memory>

namespace ds {

class clsSvrConfig {
  public:
    int32_t svrID() const { return m_svrID; }
    void setSvrID(int32_t v) { m_svrID = v; }
    QString SvrIP() const { return m_svrIP.trimmed(); }
    void setSvrIP(const QString& v) { m_svrIP = v.trimmed(); }
    QString SvrName() const { return m_svrName.trimmed(); }
    void setSvrName(const QString& v) { m_svrName = v; }
    int32_t SvrPort() const { return m_svrPort; }
    void setSvrPort(int32_t v) { m_svrPort = v; }
    int16_t ClientTimeOut() const { return m_clientTimeOut; }
    // Warns about a value outside 10 to 300 seconds, and stores it all the same.
    void setClientTimeOut(int16_t seconds);
    // The server's database name is fixed; an assigned value is kept but not used.
    QString DefaultDBName() const { return QStringLiteral("ORVANE_Quarix"); }
    void setDefaultDBName(const QString& v) { m_assignedDBName = v; }
    QString DataSheetFilePath() const { return m_dataSheetFilePath; }
    void setDataSheetFilePath(const QString& v) { m_dataSheetFilePath = v; }
    QString KeyID() const { return m_keyID; }
    void setKeyID(const QString& v) { m_keyID = v; }

    // File names and places.
    static QString SvrCfgIniFileName() { return QStringLiteral("岱衡服务器配置.ini"); }
    static QString SvrCfgDesktopIniFilePath();
    static QString SvrCfgSystemIniFilePath();
    // The desktop and the system configuration folder; tests and installers may point them
    // elsewhere (an empty text goes back to the platform's folder).
    static void setDesktopFolder(const QString& folder);
    static void setSystemFolder(const QString& folder);

    // Writes section "Server" (Name, IP, Port, Timeout, LLD) into the file (blank: the desktop
    // file). "LLD" is always written empty; a time-out below 30 is written as 30.
    bool WriteToIniFile(const QString& filePath = {}, bool showHint = false) const;
    // A new configuration read from the file (blank: the desktop file); none when it is missing.
    static std::unique_ptr<clsSvrConfig> ReadFromIniFile(const QString& filePath = {});

    // The listening port of the server ("APPSTASEC"/"ServerListenPort", 6080 by default).
    static int32_t GetAppServerPort();
    // Stores a valid port and returns it; 0 (after a warning) for an invalid text.
    static int32_t SaveAppServerPort(const QString& portText);

    static bool ValidatePort(const QString& text, bool showWarning);
    static bool ValidateTimeout(const QString& text, bool showWarning);

  private:
    int32_t m_svrID = 0;
    QString m_svrIP;
    QString m_svrName;
    int32_t m_svrPort = 0;
    int16_t m_clientTimeOut = 0;
    QString m_assignedDBName;
    QString m_dataSheetFilePath;
    QString m_keyID;
};

}  // namespace ds
