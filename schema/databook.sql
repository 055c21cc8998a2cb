-- The data book: the registry of an installation's data sheets, and their companies.
-- Every data-sheet file carries the same two tables with its own rows.
-- Text columns compare without regard to case; booleans are stored as 1 / 0; date-times as
-- ISO text "YYYY-MM-DD HH:MM:SS".

CREATE TABLE IF NOT EXISTS System_DataSheet (
    DataSheetID        INTEGER PRIMARY KEY,
    GUID               TEXT NOT NULL UNIQUE COLLATE NOCASE,
    Code               TEXT COLLATE NOCASE,
    Name               TEXT COLLATE NOCASE,
    Path               TEXT COLLATE NOCASE,
    Remark             TEXT COLLATE NOCASE,
    SheetType          TEXT COLLATE NOCASE,
    IsPublic           BOOLEAN NOT NULL DEFAULT 1,
    sheetVersion       TEXT COLLATE NOCASE,
    ClientSheetVersion TEXT COLLATE NOCASE,
    DateCreated        DATETIME,
    IsRecycler         BOOLEAN NOT NULL DEFAULT 0,
    RecyclerFileName   TEXT COLLATE NOCASE,
    IsLocked           BOOLEAN NOT NULL DEFAULT 0,
    Creator            TEXT COLLATE NOCASE,
    Password           TEXT COLLATE NOCASE,
    BackupType         INTEGER DEFAULT 0,
    OpenYear           INTEGER DEFAULT 0,
    OpenMonth          INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS CompanyInfo (
    BizID           INTEGER PRIMARY KEY,
    accountEditDate DATETIME,
    DataSheetGUID   TEXT COLLATE NOCASE,
    DataSheetID     INTEGER,
    Name            TEXT COLLATE NOCASE,
    Tel             TEXT COLLATE NOCASE,
    Fax             TEXT COLLATE NOCASE,
    Address         TEXT COLLATE NOCASE,
    Email           TEXT COLLATE NOCASE,
    Trade           TEXT COLLATE NOCASE,
    EngName         TEXT COLLATE NOCASE,
    LegalMan        TEXT COLLATE NOCASE,
    RegisterCode    TEXT COLLATE NOCASE,
    GetGoodsAddr    TEXT COLLATE NOCASE,
    ZipCode         TEXT COLLATE NOCASE,
    WebSite         TEXT COLLATE NOCASE,
    Bank            TEXT COLLATE NOCASE,
    BankCode        TEXT COLLATE NOCASE,
    TaxCode         TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS CompanyInfo_DataSheetGUID ON CompanyInfo (DataSheetGUID);
