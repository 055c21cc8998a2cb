-- A data sheet: one company's complete business database.
-- A data-sheet file is made by running databook.sql (System_DataSheet, CompanyInfo: the sheet's
-- own registration and company rows) and then this script.
-- Text columns compare without regard to case; booleans are stored as 1 / 0; date-times as
-- ISO text "YYYY-MM-DD HH:MM:SS"; money and quantities as REAL.

-- ------------------------------------------------------------------ settings and probes

-- Options of the data sheet, one row per option code (decimal places, alarms, tolerance ...).
CREATE TABLE IF NOT EXISTS SystemSet (
    Code        TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    [Values]    TEXT COLLATE NOCASE,
    Description TEXT COLLATE NOCASE
);

-- Query classes of the main program's report browser; the validity probe reads it.
CREATE TABLE IF NOT EXISTS s_QryClassConfig (
    QryClassConfigID INTEGER PRIMARY KEY,
    ClassName        TEXT NOT NULL COLLATE NOCASE,
    ClassCaption     TEXT COLLATE NOCASE,
    ParentID         INTEGER NOT NULL DEFAULT 0,
    SortOrder        INTEGER NOT NULL DEFAULT 0
);

-- Version of the data sheet's table layout.
CREATE TABLE IF NOT EXISTS DataSheetVersion (
    version     TEXT NOT NULL COLLATE NOCASE,
    updateDate  DATETIME
);

-- Highest key handed out per keyed table.
CREATE TABLE IF NOT EXISTS MAX_ID (
    tableName TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    maxID     INTEGER NOT NULL DEFAULT 0
);

-- Database version and the product version of the program that wrote it (backup file names).
CREATE TABLE IF NOT EXISTS softwareInfo (
    version    TEXT COLLATE NOCASE,
    proVersion TEXT COLLATE NOCASE
);

-- General settings of the main program ("系统设置"), one row per key.
CREATE TABLE IF NOT EXISTS sysSetting (
    sysSettingID INTEGER PRIMARY KEY,
    settingKey   TEXT NOT NULL UNIQUE COLLATE NOCASE,
    settingValue TEXT COLLATE NOCASE,
    remark       TEXT COLLATE NOCASE
);

-- ------------------------------------------------------------------ operators and rights

CREATE TABLE IF NOT EXISTS [operator] (
    operatorID   INTEGER PRIMARY KEY,
    operatorCode TEXT NOT NULL UNIQUE COLLATE NOCASE,
    name         TEXT NOT NULL COLLATE NOCASE,
    passwordHash TEXT COLLATE NOCASE,          -- set by the main program; empty: no password yet
    isAdmin      BOOLEAN NOT NULL DEFAULT 0,
    isStop       BOOLEAN NOT NULL DEFAULT 0,
    remark       TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS operatorRight (
    operatorRightID INTEGER PRIMARY KEY,
    operatorID      INTEGER NOT NULL REFERENCES [operator] (operatorID),
    rightCode       TEXT NOT NULL COLLATE NOCASE,
    rightName       TEXT COLLATE NOCASE,
    allowed         BOOLEAN NOT NULL DEFAULT 1,
    UNIQUE (operatorID, rightCode)
);

-- ------------------------------------------------------------------ printing

CREATE TABLE IF NOT EXISTS printSetting (
    printSettingID INTEGER PRIMARY KEY,
    billKind       INTEGER NOT NULL,
    printerName    TEXT COLLATE NOCASE,
    paperName      TEXT COLLATE NOCASE,
    paperWidth     REAL,                       -- millimetres
    paperHeight    REAL,
    marginTop      REAL NOT NULL DEFAULT 10,
    marginBottom   REAL NOT NULL DEFAULT 10,
    marginLeft     REAL NOT NULL DEFAULT 10,
    marginRight    REAL NOT NULL DEFAULT 10,
    copies         INTEGER NOT NULL DEFAULT 1,
    printTemplateID INTEGER
);

CREATE TABLE IF NOT EXISTS printTemplate (
    printTemplateID INTEGER PRIMARY KEY,
    billKind        INTEGER NOT NULL,
    templateName    TEXT NOT NULL COLLATE NOCASE,
    templateData    TEXT,
    isDefault       BOOLEAN NOT NULL DEFAULT 0,
    remark          TEXT COLLATE NOCASE
);

-- ------------------------------------------------------------------ master data

CREATE TABLE IF NOT EXISTS productCategory (
    categoryID   INTEGER PRIMARY KEY,
    categoryCode TEXT COLLATE NOCASE,
    categoryName TEXT NOT NULL COLLATE NOCASE,
    parentID     INTEGER NOT NULL DEFAULT 0,
    remark       TEXT COLLATE NOCASE
);

-- categoryName holds the category's key written as text (the table import copies it back into
-- categoryID); the readable name is productCategory.categoryName.
CREATE TABLE IF NOT EXISTS productDes (
    productDesID      INTEGER PRIMARY KEY,
    productCode       TEXT NOT NULL COLLATE NOCASE,
    productName       TEXT NOT NULL COLLATE NOCASE,
    productSpec              TEXT COLLATE NOCASE,
    model             TEXT COLLATE NOCASE,
    unit              TEXT COLLATE NOCASE,
    categoryID        INTEGER,
    categoryName      TEXT COLLATE NOCASE,
    manufacturer      TEXT COLLATE NOCASE,
    origin            TEXT COLLATE NOCASE,
    proRegCode        TEXT COLLATE NOCASE,
    regCodeExp        DATETIME,
    isSterile         BOOLEAN NOT NULL DEFAULT 0,
    isReagent         BOOLEAN NOT NULL DEFAULT 0,
    storageCondition  TEXT COLLATE NOCASE,
    supplierID        INTEGER,
    inPrice           REAL NOT NULL DEFAULT 0,
    outPrice          REAL NOT NULL DEFAULT 0,
    minStock          REAL NOT NULL DEFAULT 0,
    maxStock          REAL NOT NULL DEFAULT 0,
    isStop            BOOLEAN NOT NULL DEFAULT 0,
    remark            TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX IF NOT EXISTS productDes_productCode ON productDes (productCode);

CREATE TABLE IF NOT EXISTS customer (
    customerID   INTEGER PRIMARY KEY,
    customerCode TEXT NOT NULL COLLATE NOCASE,
    name         TEXT NOT NULL COLLATE NOCASE,
    shortName    TEXT COLLATE NOCASE,
    customerType TEXT COLLATE NOCASE,
    contactMan   TEXT COLLATE NOCASE,
    tel          TEXT COLLATE NOCASE,
    fax          TEXT COLLATE NOCASE,
    address      TEXT COLLATE NOCASE,
    zipCode      TEXT COLLATE NOCASE,
    email        TEXT COLLATE NOCASE,
    bank         TEXT COLLATE NOCASE,
    bankCode     TEXT COLLATE NOCASE,
    taxCode      TEXT COLLATE NOCASE,
    licenseCode  TEXT COLLATE NOCASE,
    shippingType INTEGER DEFAULT 0,
    creditLimit  REAL NOT NULL DEFAULT 0,
    isStop       BOOLEAN NOT NULL DEFAULT 0,
    remark       TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX IF NOT EXISTS customer_customerCode ON customer (customerCode);

CREATE TABLE IF NOT EXISTS supplier (
    supplierID   INTEGER PRIMARY KEY,
    supplierCode TEXT NOT NULL COLLATE NOCASE,
    name         TEXT NOT NULL COLLATE NOCASE,
    shortName    TEXT COLLATE NOCASE,
    contactMan   TEXT COLLATE NOCASE,
    tel          TEXT COLLATE NOCASE,
    fax          TEXT COLLATE NOCASE,
    address      TEXT COLLATE NOCASE,
    zipCode      TEXT COLLATE NOCASE,
    email        TEXT COLLATE NOCASE,
    bank         TEXT COLLATE NOCASE,
    bankCode     TEXT COLLATE NOCASE,
    taxCode      TEXT COLLATE NOCASE,
    licenseCode  TEXT COLLATE NOCASE,
    licenseExp   DATETIME,
    isStop       BOOLEAN NOT NULL DEFAULT 0,
    remark       TEXT COLLATE NOCASE
);
CREATE UNIQUE INDEX IF NOT EXISTS supplier_supplierCode ON supplier (supplierCode);

-- Stores; store -1 holds the goods lent out to customers.
CREATE TABLE IF NOT EXISTS store (
    storeID   INTEGER PRIMARY KEY,
    storeCode TEXT NOT NULL COLLATE NOCASE,
    storeName TEXT NOT NULL COLLATE NOCASE,
    address   TEXT COLLATE NOCASE,
    keeper    TEXT COLLATE NOCASE,
    isStop    BOOLEAN NOT NULL DEFAULT 0,
    remark    TEXT COLLATE NOCASE
);

-- Last purchase price per supplier and product ("上次采购交易价").
CREATE TABLE IF NOT EXISTS lastInPrice (
    lastInPriceID INTEGER PRIMARY KEY,
    supplierID    INTEGER NOT NULL,
    productDesID  INTEGER NOT NULL,
    price         REAL NOT NULL DEFAULT 0,
    billDate      DATETIME,
    UNIQUE (supplierID, productDesID)
);

-- Last sale price per customer and product ("上次销售交易价").
CREATE TABLE IF NOT EXISTS lastOutPrice (
    lastOutPriceID INTEGER PRIMARY KEY,
    customerID     INTEGER NOT NULL,
    productDesID   INTEGER NOT NULL,
    price          REAL NOT NULL DEFAULT 0,
    billDate       DATETIME,
    UNIQUE (customerID, productDesID)
);

-- ------------------------------------------------------------------ stock

-- Stock lines. The column order is the one the opening-stock views rely on: they append
-- "stockProduct.*" to the lent lines column by column.
CREATE TABLE IF NOT EXISTS stockProduct (
    stockProductID INTEGER PRIMARY KEY,
    productDesID   INTEGER NOT NULL,
    exp            DATETIME,
    supplierID     INTEGER,
    storeID        INTEGER NOT NULL,
    lot            TEXT COLLATE NOCASE,
    enterDate      DATETIME,
    sterilizeDate  TEXT COLLATE NOCASE,
    productDate    DATETIME,
    price          REAL NOT NULL DEFAULT 0,
    stockQuantity  REAL NOT NULL DEFAULT 0,
    proRegCode     TEXT COLLATE NOCASE,
    sterilizeLot   TEXT COLLATE NOCASE,
    sterilizeExp   DATETIME,
    serialCode     TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS stockProduct_product ON stockProduct (productDesID, storeID);

-- ------------------------------------------------------------------ lending and orders

-- Lending bills (billKind 60) and their return bills; billState -3 is audited;
-- giveBackOverFlag 0 while goods are still out.
CREATE TABLE IF NOT EXISTS borrow (
    borrowID         INTEGER PRIMARY KEY,
    borrowCode       TEXT NOT NULL COLLATE NOCASE,
    billKind         INTEGER NOT NULL,
    billState        INTEGER NOT NULL DEFAULT 0,
    giveBackOverFlag INTEGER NOT NULL DEFAULT 0,
    customerID       INTEGER,
    storeID          INTEGER,
    borrowDate       DATETIME,
    operatorID       INTEGER,
    editorID         INTEGER,
    editTime         DATETIME,
    auditedDate      DATETIME,
    amount           REAL NOT NULL DEFAULT 0,
    remark           TEXT COLLATE NOCASE
);

-- Lines of lending and return bills; a return line refers back to the lent line through
-- referBillID / referItemNo / referBillKind.
CREATE TABLE IF NOT EXISTS borrowDet (
    borrowDetID   INTEGER PRIMARY KEY,
    borrowID      INTEGER NOT NULL,
    itemNo        INTEGER NOT NULL,
    productDesID  INTEGER NOT NULL,
    exp           DATETIME,
    supplierID    INTEGER,
    storeID       INTEGER,
    lot           TEXT COLLATE NOCASE,
    sterilizeDate TEXT COLLATE NOCASE,
    productDate   DATETIME,
    costPrice     REAL NOT NULL DEFAULT 0,
    price         REAL NOT NULL DEFAULT 0,
    stockQty      REAL NOT NULL DEFAULT 0,
    amount        REAL NOT NULL DEFAULT 0,
    proRegCode    TEXT COLLATE NOCASE,
    sterilizeLot  TEXT COLLATE NOCASE,
    sterilizeExp  DATETIME,
    serialCode    TEXT COLLATE NOCASE,
    referBillID   INTEGER,
    referItemNo   INTEGER,
    referBillKind INTEGER,
    remark        TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS borrowDet_bill ON borrowDet (borrowID, itemNo);
CREATE INDEX IF NOT EXISTS borrowDet_refer ON borrowDet (referBillID, referItemNo);

-- Sales orders; a line may invoice goods that were lent (referBillKind 60).
CREATE TABLE IF NOT EXISTS [order] (
    orderID     INTEGER PRIMARY KEY,
    orderCode   TEXT NOT NULL COLLATE NOCASE,
    billKind    INTEGER NOT NULL,
    billState   INTEGER NOT NULL DEFAULT 0,
    customerID  INTEGER,
    storeID     INTEGER,
    orderDate   DATETIME,
    operatorID  INTEGER,
    editorID    INTEGER,
    editTime    DATETIME,
    auditedDate DATETIME,
    amount      REAL NOT NULL DEFAULT 0,
    remark      TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS orderDet (
    orderDetID    INTEGER PRIMARY KEY,
    orderID       INTEGER NOT NULL,
    itemNo        INTEGER NOT NULL,
    productDesID  INTEGER NOT NULL,
    exp           DATETIME,
    storeID       INTEGER,
    lot           TEXT COLLATE NOCASE,
    price         REAL NOT NULL DEFAULT 0,
    stockQty      REAL NOT NULL DEFAULT 0,
    amount        REAL NOT NULL DEFAULT 0,
    referBillID   INTEGER,
    referItemNo   INTEGER,
    referBillKind INTEGER,
    remark        TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS orderDet_refer ON orderDet (referBillID, referItemNo);

-- ------------------------------------------------------------------ goods receipts

-- Goods-receipt bills; bills 1 (inbound, billKind 8) and 2 (outbound, billKind 9) are the
-- opening-stock bills written when a data sheet is created with imported stock.
CREATE TABLE IF NOT EXISTS productEnterRecord (
    productEnterRecordID   INTEGER PRIMARY KEY,
    productEnterRecordCode TEXT NOT NULL COLLATE NOCASE,
    enterDate              DATETIME,
    fundStateID            INTEGER,
    supplierID             INTEGER,
    systemDate             DATETIME,
    operatorID             INTEGER,
    priceAudtOperatorID    INTEGER,
    auditedDate            DATETIME,
    amount                 REAL NOT NULL DEFAULT 0,
    disc                   REAL NOT NULL DEFAULT 100,
    billKind               INTEGER NOT NULL,
    billState              INTEGER NOT NULL DEFAULT 0,
    editorID               INTEGER,
    editTime               DATETIME,
    gooldsAmount           REAL NOT NULL DEFAULT 0,
    wayBillID              INTEGER,
    wayBillState           INTEGER,
    priceType              INTEGER,
    isIOFinish             INTEGER,
    isDirectIO             INTEGER,
    remark                 TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS productEnterRecordDet (
    productEnterRecordDetID INTEGER PRIMARY KEY,
    productEnterRecordID    INTEGER NOT NULL,
    itemNo                  INTEGER,
    productDesID            INTEGER NOT NULL,
    exp                     DATETIME,
    storeID                 INTEGER,
    lot                     TEXT COLLATE NOCASE,
    sterilizeDate           TEXT COLLATE NOCASE,
    productDate             DATETIME,
    price                   REAL NOT NULL DEFAULT 0,
    quantity                REAL NOT NULL DEFAULT 0,
    proRegCode              TEXT COLLATE NOCASE,
    sterilizeLot            TEXT COLLATE NOCASE,
    sterilizeExp            DATETIME,
    serialCode              TEXT COLLATE NOCASE,
    disc                    REAL NOT NULL DEFAULT 100,
    goodsAmount             REAL NOT NULL DEFAULT 0,
    amount                  REAL NOT NULL DEFAULT 0,
    qltDes                  TEXT COLLATE NOCASE,
    chkResult               TEXT COLLATE NOCASE,
    certificate             TEXT COLLATE NOCASE,
    stockQty                REAL NOT NULL DEFAULT 0,
    oriPrice                REAL NOT NULL DEFAULT 0,
    remark                  TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS productEnterRecordDet_bill ON productEnterRecordDet (productEnterRecordID);

-- ------------------------------------------------------------------ settings rows
-- Every data sheet starts with these rows; the wizard only updates SystemSet rows that exist.

INSERT OR IGNORE INTO SystemSet (Code, [Values], Description) VALUES
    ('DotQuantity',           '0', '数量精确到小数点后位数'),
    ('DotPrice',              '2', '单价精确到小数点后位数'),
    ('DotSumtotal',           '2', '金额精确到小数点后位数'),
    ('store_Subtractive',     '0', '允许零库存出库'),
    ('SettlementTolerance',   '',  '结算时允许的金额最小误差(元)'),
    ('event_Sto_Exp_Warning', '0', '库存效期预警'),
    ('event_Sto_Over',        '0', '库存高限报警'),
    ('event_Sto_Below',       '0', '库存低限报警');

INSERT OR IGNORE INTO s_QryClassConfig (QryClassConfigID, ClassName, ClassCaption, ParentID, SortOrder) VALUES
    (1, 'qryPurchase', '采购查询', 0, 1),
    (2, 'qrySale',     '销售查询', 0, 2),
    (3, 'qryStock',    '库存查询', 0, 3),
    (4, 'qryBorrow',   '借货查询', 0, 4),
    (5, 'qryFinance',  '往来账查询', 0, 5);

INSERT INTO DataSheetVersion (version, updateDate)
    SELECT '3.2', '2026-01-01 00:00:00' WHERE NOT EXISTS (SELECT 1 FROM DataSheetVersion);

INSERT INTO softwareInfo (version, proVersion)
    SELECT '3.2', '6.1.0.0' WHERE NOT EXISTS (SELECT 1 FROM softwareInfo);

INSERT OR IGNORE INTO [operator] (operatorID, operatorCode, name, passwordHash, isAdmin) VALUES
    (1, 'admin', '系统管理员', '', 1);

INSERT OR IGNORE INTO MAX_ID (tableName, maxID) VALUES
    ('s_QryClassConfig', 5), ('sysSetting', 0), ('operator', 1), ('operatorRight', 0),
    ('printSetting', 0), ('printTemplate', 0), ('productCategory', 0), ('productDes', 0),
    ('customer', 0), ('supplier', 0), ('store', 0), ('lastInPrice', 0), ('lastOutPrice', 0),
    ('stockProduct', 0), ('borrow', 0), ('borrowDet', 0), ('order', 0), ('orderDet', 0),
    ('productEnterRecord', 0), ('productEnterRecordDet', 0),
    ('System_DataSheet', 0), ('CompanyInfo', 0);
