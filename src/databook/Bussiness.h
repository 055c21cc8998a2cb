#pragma once
// The company record of a data sheet, stored in CompanyInfo: once in the data book and once in
// the data-sheet file itself, tied to the data sheet by its GUID.
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/AppError.h"

namespace ds {

namespace db {
class Connection;
}

class Bussiness {
  public:
    Bussiness();
    ~Bussiness();

    int32_t ID() const { return m_id; }  // neither loaded nor saved
    void setID(int32_t v) { m_id = v; }
    int32_t DataSheetID() const { return m_dataSheetId; }
    void setDataSheetID(int32_t v) { m_dataSheetId = v; }

    // Every text is stored trimmed.
    QString DataSheetGUID() const { return m_dataSheetGuid; }
    void setDataSheetGUID(const QString& v) { m_dataSheetGuid = v.trimmed(); }
    // The trade every company of this suite is in; the wizard shows it and new sheets store it.
    static QString DefaultTrade() { return QStringLiteral("医疗器械经销行业"); }
    QString Trade() const { return m_trade; }
    void setTrade(const QString& v) { m_trade = v.trimmed(); }
    QString BizName() const { return m_bizName; }
    void setBizName(const QString& v) { m_bizName = v.trimmed(); }
    QString Name() const { return m_bizName; }
    QString EnglishName() const { return m_englishName; }
    void setEnglishName(const QString& v) { m_englishName = v.trimmed(); }
    QString RegisterCode() const { return m_registerCode; }
    void setRegisterCode(const QString& v) { m_registerCode = v.trimmed(); }
    QString GetGoodsAddress() const { return m_getGoodsAddress; }
    void setGetGoodsAddress(const QString& v) { m_getGoodsAddress = v.trimmed(); }
    QString TaxCode() const { return m_taxCode; }
    void setTaxCode(const QString& v) { m_taxCode = v.trimmed(); }
    QString LegalMan() const { return m_legalMan; }
    void setLegalMan(const QString& v) { m_legalMan = v.trimmed(); }
    QString Tel() const { return m_tel; }
    void setTel(const QString& v) { m_tel = v.trimmed(); }
    QString Fax() const { return m_fax; }
    void setFax(const QString& v) { m_fax = v.trimmed(); }
    QString Address() const { return m_address; }
    void setAddress(const QString& v) { m_address = v.trimmed(); }
    QString ZipCode() const { return m_zipCode; }
    void setZipCode(const QString& v) { m_zipCode = v.trimmed(); }
    QString Email() const { return m_email; }
    void setEmail(const QString& v) { m_email = v.trimmed(); }
    QString WebSite() const { return m_webSite; }
    void setWebSite(const QString& v) { m_webSite = v.trimmed(); }
    QString Bank() const { return m_bank; }
    void setBank(const QString& v) { m_bank = v.trimmed(); }
    QString BankCode() const { return m_bankCode; }
    void setBankCode(const QString& v) { m_bankCode = v.trimmed(); }

    // Loads the company row of DataSheetGUID from `conn`; without a row the fields stay as they
    // are. Failures raise ErrCompanyData ("读取企业信息。原因:...").
    void GetData(db::Connection& conn);
    // Writes the company row of DataSheetGUID (a new row when there is none, keyed by the next
    // BizID). Failures raise ErrCompanyData ("保存企业信息出错。原因:...").
    bool Save(db::Connection& conn, const QString& schema = QString());
    // Kept for callers that ask for a registered company: there is none.
    std::shared_ptr<Bussiness> CreateRegisterBiz() { return nullptr; }

  private:
    int32_t m_id = 0;
    int32_t m_dataSheetId = 0;
    QString m_dataSheetGuid, m_trade, m_bizName, m_englishName, m_registerCode, m_getGoodsAddress,
        m_taxCode, m_legalMan, m_tel, m_fax, m_address, m_zipCode, m_email, m_webSite, m_bank,
        m_bankCode;
};

// The company object shared by the windows and the error report; set when the list window opens.
extern std::unique_ptr<Bussiness> gBussiness;

}  // namespace ds
