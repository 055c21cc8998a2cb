-- A client link data sheet: no business data of its own, only links to the tables of a data
-- sheet shared by a server. Text columns compare without regard to case.

-- The tables to link, one row each.
CREATE TABLE IF NOT EXISTS usysLinkTable (
    lnkTableName TEXT NOT NULL PRIMARY KEY COLLATE NOCASE
);

-- Row 1 turns true once every table is linked.
CREATE TABLE IF NOT EXISTS usysCreateLinkTableFlag (
    ID            INTEGER PRIMARY KEY,
    isCtreateOver BOOLEAN NOT NULL DEFAULT 0
);

-- Version of the link file's own layout.
CREATE TABLE IF NOT EXISTS DataSheetVersion (
    version    TEXT NOT NULL COLLATE NOCASE,
    updateDate DATETIME
);

-- The links made: linked name, server data-sheet file (or the connect string of a data sheet on
-- a database server, without password), table name there, provider string. Opening the link file
-- attaches every data source, or opens the server database, so that the linked names resolve.
CREATE TABLE IF NOT EXISTS usysLinkedTables (
    name        TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    dataSource  TEXT NOT NULL COLLATE NOCASE,
    remoteTable TEXT NOT NULL COLLATE NOCASE,
    provider    TEXT COLLATE NOCASE
);

INSERT OR IGNORE INTO usysCreateLinkTableFlag (ID, isCtreateOver) VALUES (1, 0);

INSERT INTO DataSheetVersion (version, updateDate)
    SELECT '3.2', '2026-01-01 00:00:00' WHERE NOT EXISTS (SELECT 1 FROM DataSheetVersion);

-- Every table of a data sheet except the link file's own DataSheetVersion.
INSERT OR IGNORE INTO usysLinkTable (lnkTableName) VALUES
    ('System_DataSheet'), ('CompanyInfo'), ('SystemSet'), ('s_QryClassConfig'), ('MAX_ID'),
    ('softwareInfo'), ('sysSetting'), ('operator'), ('operatorRight'), ('printSetting'),
    ('printTemplate'), ('productCategory'), ('productDes'), ('customer'), ('supplier'),
    ('store'), ('lastInPrice'), ('lastOutPrice'), ('stockProduct'), ('borrow'), ('borrowDet'),
    ('order'), ('orderDet'), ('productEnterRecord'), ('productEnterRecordDet');
