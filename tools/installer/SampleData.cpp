// Demonstration data of "a medical-device and reagent distributor": products with registration
// codes, lots, expiry and sterilisation dates; hospitals and clinics; suppliers; stores; stock
// lines; lending bills partly returned or invoiced, some not yet audited; a few negative stock
// lines. Every row is fixed (no clock, no random source), so each installation gets the same file.
#include "installer/SampleData.h"

#include <QDate>
#include <QVariant>

#include "platform/db/Connection.h"

namespace ds::install {
namespace {

struct Category {
    int id;
    const char* code;
    const char* name;
};
const Category kCategories[] = {
    {1, "01", "一次性无菌器械"}, {2, "02", "注射穿刺器械"}, {3, "03", "医用敷料"},
    {4, "04", "体外诊断试剂"},   {5, "05", "检验耗材"},     {6, "06", "医用电子仪器"},
    {7, "07", "手术器械"},       {8, "08", "康复护理用品"},
};

struct Product {
    int category;
    const char* name;
    const char* productSpec;
    const char* unit;
    const char* maker;
    double inPrice;
};
// Sterile goods are the categories 1 to 3 and 5; reagents are category 4.
const Product kProducts[] = {
    {1, "一次性使用无菌注射器", "1ml", "支", "青川康泰医疗器械有限公司", 0.28},
    {1, "一次性使用无菌注射器", "5ml", "支", "青川康泰医疗器械有限公司", 0.35},
    {1, "一次性使用无菌注射器", "20ml", "支", "青川康泰医疗器械有限公司", 0.62},
    {1, "一次性使用输液器", "带针 0.7mm", "套", "临江医用塑料制品厂", 0.95},
    {1, "一次性使用精密过滤输液器", "5μm", "套", "临江医用塑料制品厂", 3.20},
    {1, "一次性使用输血器", "带针 1.2mm", "套", "临江医用塑料制品厂", 2.10},
    {1, "一次性使用导尿包", "双腔 16Fr", "包", "云溪卫生材料有限公司", 8.50},
    {1, "一次性使用无菌手术衣", "L 加强型", "件", "云溪卫生材料有限公司", 12.00},
    {2, "静脉留置针", "22G 密闭式", "支", "南屏精工医疗科技有限公司", 4.60},
    {2, "静脉留置针", "24G 密闭式", "支", "南屏精工医疗科技有限公司", 4.60},
    {2, "一次性使用静脉采血针", "0.7×25mm", "支", "南屏精工医疗科技有限公司", 0.42},
    {2, "一次性使用真空采血管", "5ml 促凝", "支", "华屿生物材料有限公司", 0.55},
    {2, "一次性使用真空采血管", "2ml EDTA-K2", "支", "华屿生物材料有限公司", 0.48},
    {2, "胰岛素注射笔用针头", "31G×5mm", "支", "南屏精工医疗科技有限公司", 1.10},
    {2, "一次性使用硬膜外麻醉穿刺包", "AS-E", "包", "青川康泰医疗器械有限公司", 26.00},
    {3, "医用脱脂纱布块", "8cm×10cm-8P", "包", "云溪卫生材料有限公司", 0.90},
    {3, "医用脱脂棉球", "0.5g×50粒", "袋", "云溪卫生材料有限公司", 1.60},
    {3, "医用透明敷贴", "6cm×7cm", "片", "华屿生物材料有限公司", 0.75},
    {3, "藻酸盐伤口敷料", "10cm×10cm", "片", "华屿生物材料有限公司", 18.50},
    {3, "医用弹性绷带", "10cm×4.5m", "卷", "云溪卫生材料有限公司", 3.40},
    {3, "医用外科口罩", "17.5cm×9.5cm", "只", "云溪卫生材料有限公司", 0.32},
    {3, "医用防护口罩", "KN95 耳挂式", "只", "云溪卫生材料有限公司", 1.85},
    {4, "乙型肝炎病毒表面抗原检测试剂盒(胶体金法)", "40人份/盒", "盒", "明湖生物技术有限公司",
     45.00},
    {4, "丙型肝炎病毒抗体检测试剂盒(酶联免疫法)", "96人份/盒", "盒", "明湖生物技术有限公司",
     168.00},
    {4, "人类免疫缺陷病毒抗体检测试剂盒(胶体金法)", "20人份/盒", "盒", "明湖生物技术有限公司",
     96.00},
    {4, "梅毒螺旋体抗体检测试剂盒(胶体金法)", "40人份/盒", "盒", "明湖生物技术有限公司", 52.00},
    {4, "C反应蛋白测定试剂盒(免疫比浊法)", "2×50ml", "盒", "青川安诊生物工程有限公司", 230.00},
    {4, "葡萄糖测定试剂盒(葡萄糖氧化酶法)", "4×100ml", "盒", "青川安诊生物工程有限公司", 120.00},
    {4, "总胆固醇测定试剂盒(CHOD-PAP法)", "2×60ml", "盒", "青川安诊生物工程有限公司", 135.00},
    {4, "糖化血红蛋白测定试剂盒(胶乳增强免疫比浊法)", "R1 1×45ml R2 1×15ml", "盒",
     "青川安诊生物工程有限公司", 380.00},
    {4, "新型冠状病毒抗原检测试剂盒(胶体金法)", "25人份/盒", "盒", "明湖生物技术有限公司", 37.50},
    {4, "尿液分析试纸条", "11项 100条/桶", "桶", "华屿生物材料有限公司", 28.00},
    {5, "一次性使用无菌采样拭子", "植绒 150mm", "支", "华屿生物材料有限公司", 0.65},
    {5, "病毒采样管", "3ml 含拭子", "支", "华屿生物材料有限公司", 2.20},
    {5, "血糖试纸", "50片/盒", "盒", "南屏精工医疗科技有限公司", 38.00},
    {5, "一次性使用末梢采血针", "28G 扭盖式", "支", "南屏精工医疗科技有限公司", 0.15},
    {5, "离心管", "15ml 锥底", "支", "华屿生物材料有限公司", 0.40},
    {5, "移液器吸头", "200μl 黄色", "盒", "华屿生物材料有限公司", 15.00},
    {6, "电子血压计", "上臂式 BP-300", "台", "临江智测电子仪器有限公司", 168.00},
    {6, "指夹式脉搏血氧仪", "PX-20", "台", "临江智测电子仪器有限公司", 95.00},
    {6, "医用红外体温计", "额温 TH-8", "支", "临江智测电子仪器有限公司", 72.00},
    {6, "血糖仪", "GM-550", "台", "南屏精工医疗科技有限公司", 110.00},
    {6, "便携式心电图机", "三导 ECG-300", "台", "临江智测电子仪器有限公司", 2850.00},
    {6, "医用超声雾化器", "WH-2000", "台", "临江智测电子仪器有限公司", 420.00},
    {7, "手术刀片", "11# 100片/盒", "盒", "云溪手术器械厂", 18.00},
    {7, "一次性使用手术刀柄", "4#", "把", "云溪手术器械厂", 1.20},
    {7, "持针钳", "14cm 直头", "把", "云溪手术器械厂", 36.00},
    {7, "组织镊", "12.5cm 有齿", "把", "云溪手术器械厂", 14.50},
    {7, "止血钳", "14cm 弯 全齿", "把", "云溪手术器械厂", 22.00},
    {7, "可吸收性外科缝线", "3-0 带针 75cm", "根", "青川康泰医疗器械有限公司", 16.80},
    {8, "医用轮椅", "手动 折叠式", "台", "明湖康复器材有限公司", 560.00},
    {8, "医用拐杖", "铝合金 可调", "副", "明湖康复器材有限公司", 68.00},
    {8, "一次性使用护理垫", "60cm×90cm", "片", "云溪卫生材料有限公司", 1.30},
    {8, "医用冰袋", "20cm×25cm", "只", "明湖康复器材有限公司", 6.50},
};
constexpr int kProductCount = int(sizeof(kProducts) / sizeof(kProducts[0]));

const char* const kCustomers[][4] = {
    // name, short name, type, address
    {"青川市第一人民医院", "市一院", "三级医院", "青川市中山路118号"},
    {"青川市中医院", "市中医院", "三级医院", "青川市文昌街45号"},
    {"青川市妇幼保健院", "妇幼保健院", "二级医院", "青川市和平路9号"},
    {"青川市第二人民医院", "市二院", "二级医院", "青川市东环路260号"},
    {"临江县人民医院", "临江县医院", "二级医院", "临江县城关镇江滨路3号"},
    {"临江县中医院", "临江中医院", "二级医院", "临江县城关镇健康路17号"},
    {"云溪区人民医院", "云溪区医院", "二级医院", "青川市云溪区学府路66号"},
    {"南屏镇卫生院", "南屏卫生院", "乡镇卫生院", "临江县南屏镇新街12号"},
    {"石桥镇卫生院", "石桥卫生院", "乡镇卫生院", "临江县石桥镇石桥街1号"},
    {"明湖社区卫生服务中心", "明湖社区", "社区卫生服务中心", "青川市明湖路201号"},
    {"文昌社区卫生服务中心", "文昌社区", "社区卫生服务中心", "青川市文昌街188号"},
    {"东环社区卫生服务站", "东环站", "社区卫生服务中心", "青川市东环路15号"},
    {"仁和口腔门诊部", "仁和口腔", "门诊部", "青川市解放路32号"},
    {"康宁诊所", "康宁诊所", "诊所", "青川市建设路88号"},
    {"济安堂中医诊所", "济安堂", "诊所", "临江县城关镇老街5号"},
    {"博爱眼科医院", "博爱眼科", "专科医院", "青川市滨湖大道300号"},
    {"青川市疾病预防控制中心", "市疾控", "疾控中心", "青川市卫生路2号"},
    {"临江县疾病预防控制中心", "县疾控", "疾控中心", "临江县城关镇卫生路8号"},
    {"安康医学检验所", "安康检验", "独立实验室", "青川市高新区科创路19号"},
    {"惠民大药房(连锁)", "惠民药房", "零售药店", "青川市人民路1号"},
};
constexpr int kCustomerCount = int(sizeof(kCustomers) / sizeof(kCustomers[0]));

const char* const kSuppliers[][3] = {
    // name, contact, address
    {"青川康泰医疗器械有限公司", "周文博", "青川市经开区康泰路1号"},
    {"临江医用塑料制品厂", "吴海平", "临江县工业园区3号"},
    {"云溪卫生材料有限公司", "郑晓丽", "青川市云溪区纺织路22号"},
    {"南屏精工医疗科技有限公司", "王立军", "临江县南屏镇工业路8号"},
    {"华屿生物材料有限公司", "冯雪梅", "青川市高新区生物港5栋"},
    {"明湖生物技术有限公司", "陈志远", "青川市明湖科技园12号"},
    {"青川安诊生物工程有限公司", "褚丹", "青川市高新区科创路40号"},
    {"临江智测电子仪器有限公司", "卫东升", "临江县电子产业园6号"},
    {"云溪手术器械厂", "蒋国庆", "青川市云溪区五金街9号"},
    {"明湖康复器材有限公司", "沈佳怡", "青川市明湖路520号"},
};
constexpr int kSupplierCount = int(sizeof(kSuppliers) / sizeof(kSuppliers[0]));

int supplierOfMaker(const char* maker) {
    for (int i = 0; i < kSupplierCount; ++i)
        if (QString::fromUtf8(kSuppliers[i][0]) == QString::fromUtf8(maker)) return i + 1;
    return 1;
}

bool isSterile(int category) { return category <= 3 || category == 5; }
bool isReagent(int category) { return category == 4; }

QString day(int y, int m, int d) {
    return QDate(y, m, d).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}
QString dayPlus(const QDate& base, int days) {
    return base.addDays(days).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// A registration code in the form of the national and provincial registers.
QString regCode(int productIndex, int category) {
    const int year = 2019 + productIndex % 5;
    const int kind = isReagent(category) ? 340 : (category == 6 ? 207 : 314 + category % 3);
    const int serial = 100 + productIndex * 37 % 900;
    if (category == 7 || category == 8)
        return QStringLiteral("青械备%1%2").arg(year).arg(serial, 4, 10, QLatin1Char('0'));
    return QStringLiteral("国械注准%1%2%3")
        .arg(year)
        .arg(kind)
        .arg(serial, 4, 10, QLatin1Char('0'));
}

QString lotOf(int productIndex, int n) {
    return QStringLiteral("%1%2%3")
        .arg(2025)
        .arg(1 + (productIndex + n * 5) % 12, 2, 10, QLatin1Char('0'))
        .arg(10 + productIndex * 3 + n, 3, 10, QLatin1Char('0'));
}

// Batch attributes of product p, lot n.
struct Batch {
    QString lot, productDate, exp, sterilizeDate, sterilizeLot, sterilizeExp, proRegCode;
    QVariant v(const QString& s) const { return s.isEmpty() ? QVariant() : QVariant(s); }
};

Batch batchOf(int p, int n) {
    const Product& pr = kProducts[p];
    Batch b;
    b.lot = lotOf(p, n);
    b.proRegCode = regCode(p, pr.category);
    const QDate made = QDate(2025, 1 + (p + n * 5) % 12, 1 + p % 27);
    b.productDate = dayPlus(made, 0);
    // Instruments and electronic devices carry no expiry date.
    if (pr.category != 6 && pr.category != 7 && pr.category != 8)
        b.exp = dayPlus(made, isReagent(pr.category) ? 365 + 30 * (p % 6) : 365 * 3 - 1);
    if (isSterile(pr.category)) {
        b.sterilizeDate = made.addDays(7).toString(QStringLiteral("yyyy-MM-dd"));
        b.sterilizeLot = QStringLiteral("MJ") + b.lot;
        b.sterilizeExp = dayPlus(made.addDays(7), 365 * 3 - 1);
    }
    return b;
}

double inPriceOf(int p) { return kProducts[p].inPrice; }
double outPriceOf(int p) { return double(qRound(kProducts[p].inPrice * 130.0)) / 100.0; }

class Writer {
  public:
    explicit Writer(db::Connection& c) : m_c(c) {}
    void run(const char* sql, const QVariantList& params) {
        m_c.execute(QString::fromUtf8(sql), params);
    }
    db::Connection& conn() { return m_c; }

  private:
    db::Connection& m_c;
};

void masterData(Writer& w) {
    for (const auto& cat : kCategories)
        w.run(
            "INSERT INTO productCategory (categoryID, categoryCode, categoryName, parentID) VALUES "
            "(?,?,?,0)",
            {cat.id, QString::fromUtf8(cat.code), QString::fromUtf8(cat.name)});
    for (int p = 0; p < kProductCount; ++p) {
        const Product& pr = kProducts[p];
        const Batch b = batchOf(p, 0);
        w.run(
            "INSERT INTO productDes (productDesID, productCode, productName, productSpec, model, "
            "unit, categoryID,"
            " categoryName, manufacturer, origin, proRegCode, regCodeExp, isSterile, isReagent,"
            " storageCondition, supplierID, inPrice, outPrice, minStock, maxStock)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {p + 1,
             QStringLiteral("YL%1").arg(p + 1, 4, 10, QLatin1Char('0')),
             QString::fromUtf8(pr.name),
             QString::fromUtf8(pr.productSpec),
             QString(),
             QString::fromUtf8(pr.unit),
             pr.category,
             QString::number(pr.category),
             QString::fromUtf8(pr.maker),
             QStringLiteral("中国"),
             b.proRegCode,
             day(2029 + p % 3, 12, 31),
             isSterile(pr.category),
             isReagent(pr.category),
             isReagent(pr.category) ? QStringLiteral("2-8℃冷藏")
                                    : QStringLiteral("常温、干燥、避光"),
             supplierOfMaker(pr.maker),
             inPriceOf(p),
             outPriceOf(p),
             10 * (1 + p % 4),
             500 + 100 * (p % 5)});
    }
    for (int i = 0; i < kCustomerCount; ++i) {
        const auto* c = kCustomers[i];
        // A few customers were entered before the shipping type existed.
        const QVariant shipping = (i % 7 == 3) ? QVariant() : QVariant(i % 3);
        w.run(
            "INSERT INTO customer (customerID, customerCode, name, shortName, customerType, "
            "contactMan, tel,"
            " address, zipCode, licenseCode, shippingType, creditLimit) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?)",
            {i + 1, QStringLiteral("KH%1").arg(i + 1, 3, 10, QLatin1Char('0')),
             QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2]),
             QStringLiteral("设备科"), QStringLiteral("0571-8%1").arg(6100200 + i * 131),
             QString::fromUtf8(c[3]), QStringLiteral("3110%1").arg(i % 9, 2, 10, QLatin1Char('0')),
             QStringLiteral("PDY%1").arg(42000 + i * 17), shipping, 50000 + 10000 * (i % 5)});
    }
    for (int i = 0; i < kSupplierCount; ++i) {
        const auto* s = kSuppliers[i];
        w.run(
            "INSERT INTO supplier (supplierID, supplierCode, name, contactMan, tel, address, "
            "licenseCode,"
            " licenseExp) VALUES (?,?,?,?,?,?,?,?)",
            {i + 1, QStringLiteral("GYS%1").arg(i + 1, 3, 10, QLatin1Char('0')),
             QString::fromUtf8(s[0]), QString::fromUtf8(s[1]),
             QStringLiteral("0571-8%1").arg(7300100 + i * 77), QString::fromUtf8(s[2]),
             QStringLiteral("青食药监械生产许%1号").arg(20190031 + i * 11),
             day(2028 + i % 3, 6, 30)});
    }
    const char* const stores[][3] = {{"-1", "JC", "借出库(客户借货)"},
                                     {"1", "ZK", "主仓库"},
                                     {"2", "LK", "试剂冷库(2-8℃)"},
                                     {"3", "CD", "城东分仓"}};
    for (const auto& s : stores)
        w.run("INSERT INTO store (storeID, storeCode, storeName, keeper) VALUES (?,?,?,?)",
              {QString::fromUtf8(s[0]).toInt(), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]),
               QStringLiteral("库管员")});
}

class StockLines {
  public:
    explicit StockLines(Writer& w) : m_w(w) {}
    // One stock line of product p, lot n; the stock line id is handed out here unless given.
    void add(int p, int n, int store, double qty, double price, int id = 0) {
        const Batch b = batchOf(p, n);
        const int lineId = id != 0 || m_forceId ? id : ++m_next;
        m_w.run(
            "INSERT INTO stockProduct (stockProductID, productDesID, exp, supplierID, storeID, lot,"
            " enterDate, sterilizeDate, productDate, price, stockQuantity, proRegCode, "
            "sterilizeLot,"
            " sterilizeExp, serialCode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {lineId, p + 1, b.v(b.exp), supplierOfMaker(kProducts[p].maker), store, b.lot,
             day(2025, 3 + (p + n) % 9, 5 + n), b.v(b.sterilizeDate), b.v(b.productDate), price,
             qty, b.proRegCode, b.v(b.sterilizeLot), b.v(b.sterilizeExp),
             kProducts[p].category == 6 ? QVariant(QStringLiteral("SN%1%2").arg(p + 1).arg(
                                              n + 18, 4, 10, QLatin1Char('0')))
                                        : QVariant()});
    }
    void addWithId(int id, int p, int n, int store, double qty, double price) {
        m_forceId = true;
        add(p, n, store, qty, price, id);
        m_forceId = false;
    }

  private:
    Writer& m_w;
    int m_next = 0;
    bool m_forceId = false;
};

int storeOf(int p) {
    if (isReagent(kProducts[p].category)) return 2;
    return p % 3 == 2 ? 3 : 1;
}

void stock(Writer& w) {
    StockLines s(w);
    for (int p = 0; p < kProductCount; ++p) {
        const int lots = 1 + p % 3;
        for (int n = 0; n < lots; ++n) {
            const double qty = kProducts[p].inPrice > 1000 ? 2 + n : 20 + (p * 7 + n * 13) % 180;
            s.add(p, n, storeOf(p), qty, inPriceOf(p));
        }
        // The same batch received twice at different prices: summed, price averaged.
        if (p % 10 == 0) s.add(p, 0, storeOf(p), 15, double(qRound(inPriceOf(p) * 110.0)) / 100.0);
    }
    // Goods issued before they were received: negative stock (the outbound opening bill).
    s.add(4, 5, 1, -6, inPriceOf(4));
    s.add(16, 5, 1, -3, inPriceOf(16));
    s.add(39, 5, 3, -1, inPriceOf(39));
    // Lent goods still out are mirrored in store -1; the opening stock takes them from the
    // lending bills instead.
    s.add(0, 0, -1, 50, inPriceOf(0));
    s.add(8, 0, -1, 20, inPriceOf(8));
    s.add(22, 0, -1, 7, inPriceOf(22));
    s.add(42, 0, -1, 5, inPriceOf(42));
    // A reserved line of the main program (key 0) never counts as stock.
    s.addWithId(0, 1, 0, 1, 1, inPriceOf(1));
}

struct LendLine {
    int p;
    int lot;  // -1: a line entered without batch data
    int store;
    double qty;
};

void lendingBill(Writer& w, int id, const char* code, int kind, int state, int overFlag,
                 int customer, const QString& date, const std::vector<LendLine>& lines,
                 int& nextDet, const std::vector<std::pair<int, int>>& refer = {}) {
    double amount = 0;
    for (const auto& l : lines) amount += l.qty * outPriceOf(l.p);
    w.run(
        "INSERT INTO borrow (borrowID, borrowCode, billKind, billState, giveBackOverFlag, "
        "customerID,"
        " storeID, borrowDate, operatorID, editorID, editTime, auditedDate, amount, remark)"
        " VALUES (?,?,?,?,?,?,?,?,1,1,?,?,?,?)",
        {id, QString::fromUtf8(code), kind, state, overFlag, customer, lines.front().store, date,
         date, state == -3 ? QVariant(date) : QVariant(), amount,
         kind == 60 ? QStringLiteral("手术跟台借货") : QStringLiteral("借货还回")});
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const Batch b = l.lot >= 0 ? batchOf(l.p, l.lot) : Batch{};
        const bool refers = i < refer.size();
        w.run(
            "INSERT INTO borrowDet (borrowDetID, borrowID, itemNo, productDesID, exp, supplierID, "
            "storeID,"
            " lot, sterilizeDate, productDate, costPrice, price, stockQty, amount, proRegCode, "
            "sterilizeLot,"
            " sterilizeExp, serialCode, referBillID, referItemNo, referBillKind)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {++nextDet,
             id,
             int(i) + 1,
             l.p + 1,
             b.v(b.exp),
             supplierOfMaker(kProducts[l.p].maker),
             l.store,
             b.v(b.lot),
             b.v(b.sterilizeDate),
             b.v(b.productDate),
             inPriceOf(l.p),
             outPriceOf(l.p),
             l.qty,
             l.qty * outPriceOf(l.p),
             b.v(b.proRegCode),
             b.v(b.sterilizeLot),
             b.v(b.sterilizeExp),
             kProducts[l.p].category == 6 && l.lot >= 0
                 ? QVariant(QStringLiteral("SN%1%2").arg(l.p + 1).arg(l.lot + 18, 4, 10,
                                                                      QLatin1Char('0')))
                 : QVariant(),
             refers ? QVariant(refer[i].first) : QVariant(),
             refers ? QVariant(refer[i].second) : QVariant(),
             refers ? QVariant(60) : QVariant()});
    }
}

struct OrderLine {
    int p;
    int lot;
    int store;
    double qty;
    int referBill;  // 0: an ordinary sale
    int referItem;
};

void orderBill(Writer& w, int id, const char* code, int state, int customer, const QString& date,
               const std::vector<OrderLine>& lines, int& nextDet) {
    double amount = 0;
    for (const auto& l : lines) amount += l.qty * outPriceOf(l.p);
    w.run(
        "INSERT INTO [order] (orderID, orderCode, billKind, billState, customerID, storeID, "
        "orderDate,"
        " operatorID, editorID, editTime, auditedDate, amount, remark) VALUES "
        "(?,?,20,?,?,?,?,1,1,?,?,?,?)",
        {id, QString::fromUtf8(code), state, customer, lines.front().store, date, date,
         state == -3 ? QVariant(date) : QVariant(), amount, QStringLiteral("销售出库")});
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const Batch b = batchOf(l.p, l.lot);
        w.run(
            "INSERT INTO orderDet (orderDetID, orderID, itemNo, productDesID, exp, storeID, lot, "
            "price,"
            " stockQty, amount, referBillID, referItemNo, referBillKind) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {++nextDet, id, int(i) + 1, l.p + 1, b.v(b.exp), l.store, b.lot, outPriceOf(l.p), l.qty,
             l.qty * outPriceOf(l.p), l.referBill ? QVariant(l.referBill) : QVariant(),
             l.referBill ? QVariant(l.referItem) : QVariant(),
             l.referBill ? QVariant(60) : QVariant()});
    }
}

// Lending bills (kind 60) and what became of each line:
//   JH-0001 audited:   50 still out; 30 lent, 10 returned; 12 lent, 5 invoiced.
//   JH-0002 audited:   40 lent and all returned; a return still unaudited; an unaudited invoice;
//                      a line entered without batch data.
//   JH-0003 audited, every item given back (flag set).
//   JH-0004 not audited yet.
//   JH-0005 audited:   10 lent, 2 returned and 3 invoiced; a batch also held in the main store.
void lending(Writer& w) {
    int det = 0, odet = 0;
    lendingBill(w, 1, "JH2026-0001", 60, -3, 0, 1, day(2026, 3, 2),
                {{0, 0, 1, 50}, {8, 0, 1, 30}, {22, 0, 2, 12}}, det);
    lendingBill(w, 2, "JH2026-0002", 60, -3, 0, 5, day(2026, 3, 9),
                {{3, 0, 1, 40}, {16, 0, 1, 20}, {38, 0, 3, 2}, {45, -1, 1, 6}}, det);
    lendingBill(w, 3, "JH2026-0003", 60, -3, 1, 8, day(2026, 3, 16), {{10, 0, 1, 100}}, det);
    lendingBill(w, 4, "JH2026-0004", 60, 0, 0, 10, day(2026, 4, 1), {{12, 0, 1, 200}}, det);
    lendingBill(w, 5, "JH2026-0005", 60, -3, 0, 13, day(2026, 4, 8),
                {{42, 0, 1, 10}, {24, 0, 2, 8}, {0, 0, 1, 20}}, det);
    // Return bills: their lines refer back to the lent lines.
    lendingBill(w, 6, "HH2026-0001", 61, -3, 1, 1, day(2026, 3, 20), {{8, 0, 1, 10}}, det,
                {{1, 2}});
    lendingBill(w, 7, "HH2026-0002", 61, -3, 1, 5, day(2026, 3, 25), {{3, 0, 1, 40}}, det,
                {{2, 1}});
    lendingBill(w, 8, "HH2026-0003", 61, 0, 0, 5, day(2026, 4, 2), {{16, 0, 1, 5}}, det, {{2, 2}});
    lendingBill(w, 9, "HH2026-0004", 61, -3, 1, 8, day(2026, 3, 30), {{10, 0, 1, 100}}, det,
                {{3, 1}});
    lendingBill(w, 10, "HH2026-0005", 61, -3, 1, 13, day(2026, 4, 20), {{42, 0, 1, 2}}, det,
                {{5, 1}});
    // Sales orders; some lines invoice lent goods.
    orderBill(w, 1, "XS2026-0001", -3, 1, day(2026, 3, 28),
              {{22, 0, 2, 5, 1, 3}, {30, 0, 2, 10, 0, 0}}, odet);
    orderBill(w, 2, "XS2026-0002", 0, 5, day(2026, 4, 3), {{38, 0, 3, 1, 2, 3}}, odet);
    orderBill(w, 3, "XS2026-0003", -3, 13, day(2026, 4, 22),
              {{42, 0, 1, 3, 5, 1}, {50, 0, 1, 4, 0, 0}}, odet);
}

void prices(Writer& w) {
    int id = 0;
    for (int p = 0; p < kProductCount; ++p)
        w.run(
            "INSERT INTO lastInPrice (lastInPriceID, supplierID, productDesID, price, billDate) "
            "VALUES (?,?,?,?,?)",
            {++id, supplierOfMaker(kProducts[p].maker), p + 1, inPriceOf(p),
             day(2026, 1 + p % 6, 10)});
    id = 0;
    for (int c = 0; c < kCustomerCount; ++c)
        for (int k = 0; k < 3; ++k) {
            const int p = (c * 5 + k * 17) % kProductCount;
            w.run(
                "INSERT OR IGNORE INTO lastOutPrice (lastOutPriceID, customerID, productDesID, "
                "price, billDate)"
                " VALUES (?,?,?,?,?)",
                {++id, c + 1, p + 1, outPriceOf(p), day(2026, 2 + k, 1 + c)});
        }
}

void settings(Writer& w) {
    const char* const sys[][3] = {
        {"InvoiceTitle", "青川康安医疗器械有限公司", "单据抬头"},
        {"DefaultStoreID", "1", "默认仓库"},
        {"ExpWarningDays", "90", "效期预警提前天数"},
        {"ColdChainStoreID", "2", "冷链试剂仓库"},
    };
    int id = 0;
    for (const auto& s : sys)
        w.run(
            "INSERT INTO sysSetting (sysSettingID, settingKey, settingValue, remark) VALUES "
            "(?,?,?,?)",
            {++id, QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2])});
    w.run(
        "INSERT INTO [operator] (operatorID, operatorCode, name, passwordHash, isAdmin) VALUES "
        "(2, 'cg01', '李采购', '', 0), (3, 'kg01', '赵库管', '', 0), (4, 'xs01', '孙销售', '', 0)",
        {});
    const char* const rights[][2] = {{"purchase", "采购管理"},
                                     {"sale", "销售管理"},
                                     {"stock", "库存管理"},
                                     {"borrow", "借货管理"}};
    id = 0;
    for (int op = 2; op <= 4; ++op)
        for (int r = 0; r < 4; ++r)
            w.run(
                "INSERT INTO operatorRight (operatorRightID, operatorID, rightCode, rightName, "
                "allowed)"
                " VALUES (?,?,?,?,?)",
                {++id, op, QString::fromUtf8(rights[r][0]), QString::fromUtf8(rights[r][1]),
                 (op - 2 == r) || r == 2});
    const char* const tmpl[][2] = {{"8", "采购入库单"}, {"20", "销售出库单"}, {"60", "借货单"}};
    id = 0;
    for (const auto& t : tmpl) {
        ++id;
        w.run(
            "INSERT INTO printTemplate (printTemplateID, billKind, templateName, templateData, "
            "isDefault)"
            " VALUES (?,?,?,?,1)",
            {id, QString::fromUtf8(t[0]).toInt(), QString::fromUtf8(t[1]),
             QStringLiteral("<report><title>%1</title><detail "
                            "columns=\"产品名称,规格,批号,有效期,数量,单价,金额\"/></report>")
                 .arg(QString::fromUtf8(t[1]))});
        w.run(
            "INSERT INTO printSetting (printSettingID, billKind, paperName, paperWidth, "
            "paperHeight,"
            " printTemplateID) VALUES (?,?,?,?,?,?)",
            {id, QString::fromUtf8(t[0]).toInt(), QStringLiteral("241-2 二等分"), 241.0, 140.0,
             id});
    }
}

// Every counter row catches up with its table's highest key.
void counters(Writer& w) {
    auto& c = w.conn();
    for (const auto& row : c.query(QStringLiteral("SELECT tableName FROM MAX_ID"))) {
        const QString table = row.text(QStringLiteral("tableName"));
        if (!c.tableExists(table)) continue;
        const QStringList keys = c.primaryKeyColumns(table);
        if (keys.isEmpty()) continue;
        const qint64 top =
            c.scalar(QStringLiteral("SELECT MAX([%1]) FROM [%2]").arg(keys.first(), table))
                .toLongLong();
        c.execute(QStringLiteral("UPDATE MAX_ID SET maxID=? WHERE tableName=?"), {top, table});
    }
}

}  // namespace

void fillSampleData(db::Connection& c) {
    Writer w(c);
    masterData(w);
    stock(w);
    lending(w);
    prices(w);
    settings(w);
    counters(w);
}

}  // namespace ds::install
