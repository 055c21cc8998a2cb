#include "databook/Bussiness.h"

#include <QDateTime>

#include "platform/Clock.h"
#include "platform/db/Connection.h"

namespace ds {

std::unique_ptr<Bussiness> gBussiness;

namespace {

const QString kSelectByGuid = QStringLiteral("SELECT * FROM companyInfo where DataSheetGUID=?");

}  // namespace

Bussiness::Bussiness() = default;
Bussiness::~Bussiness() = default;

void Bussiness::GetData(db::Connection& conn) {
    try {
        const auto row = conn.queryOne(kSelectByGuid, {m_dataSheetGuid});
        if (!row) return;
        setDataSheetGUID(row->text(QStringLiteral("DataSheetGUID")));
        setDataSheetID(static_cast<int32_t>(row->integer(QStringLiteral("DataSheetID"))));
        setBizName(row->text(QStringLiteral("Name")));
        setTel(row->text(QStringLiteral("Tel")));
        setFax(row->text(QStringLiteral("Fax")));
        setAddress(row->text(QStringLiteral("Address")));
        setEmail(row->text(QStringLiteral("Email")));
        setTrade(row->text(QStringLiteral("Trade")));
        setEnglishName(row->text(QStringLiteral("EngName")));
        setLegalMan(row->text(QStringLiteral("LegalMan")));
        setRegisterCode(row->text(QStringLiteral("RegisterCode")));
        setGetGoodsAddress(row->text(QStringLiteral("GetGoodsAddr")));
        setZipCode(row->text(QStringLiteral("ZipCode")));
        setWebSite(row->text(QStringLiteral("WebSite")));
        setBank(row->text(QStringLiteral("Bank")));
        setBankCode(row->text(QStringLiteral("BankCode")));
        setTaxCode(row->text(QStringLiteral("TaxCode")));
    } catch (const AppError& e) {
        throw AppError(ErrCompanyData, QStringLiteral("Bussiness.GetData"),
                       QStringLiteral("读取企业信息。原因:") + e.description());
    }
}

bool Bussiness::Save(db::Connection& conn, const QString& schema) {
    const QString table = schema + QStringLiteral("CompanyInfo");
    try {
        // The company fields and both data-sheet keys are written; an existing row keeps its
        // BizID and accountEditDate.
        const QVariantList fields = {
            m_dataSheetGuid, m_dataSheetId,     m_bizName, m_tel,         m_fax,
            m_address,       m_email,           m_trade,   m_englishName, m_legalMan,
            m_registerCode,  m_getGoodsAddress, m_zipCode, m_webSite,     m_bank,
            m_bankCode,      m_taxCode};
        const auto existing = conn.queryOne(
            QStringLiteral("SELECT BizID FROM ") + table + QStringLiteral(" where DataSheetGUID=?"),
            {m_dataSheetGuid});
        if (!existing) {
            const QVariant next =
                conn.scalar(QStringLiteral("SELECT MAX(BizID) + 1 AS newID FROM ") + table);
            const qint64 bizId = next.isNull() ? 1 : next.toLongLong();
            QVariantList params = {bizId, Clock::now()};
            params += fields;
            conn.execute(
                QStringLiteral("INSERT INTO ") + table +
                    QStringLiteral(
                        " (BizID, accountEditDate, DataSheetGUID, DataSheetID, "
                        "Name, Tel, Fax, Address, Email, Trade, EngName, LegalMan, RegisterCode, "
                        "GetGoodsAddr, ZipCode, WebSite, Bank, BankCode, TaxCode) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                params);
        } else {
            QVariantList params = fields;
            params << existing->value(0);
            conn.execute(
                QStringLiteral("UPDATE ") + table +
                    QStringLiteral(
                        " SET DataSheetGUID=?, DataSheetID=?, Name=?, Tel=?, Fax=?, "
                        "Address=?, Email=?, Trade=?, EngName=?, LegalMan=?, RegisterCode=?, "
                        "GetGoodsAddr=?, ZipCode=?, WebSite=?, Bank=?, BankCode=?, TaxCode=? "
                        "WHERE BizID=?"),
                params);
        }
        return true;
    } catch (const AppError& e) {
        throw AppError(ErrCompanyData, QStringLiteral("Bussiness.Save"),
                       QStringLiteral("保存企业信息出错。原因:") + e.description());
    }
}

}  // namespace ds
