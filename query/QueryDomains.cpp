/*
 * Keeps a fixed table of query domains, keyed by navigation id, and turns one entry into the field
 * list of a result dataset. A form finds its entry by id, tests its option letters with Has, and
 * passes it to DeclareQueryFields, which reads the entry's code table and column strings. That
 * call first loads a client dataset for each listed code table, then declares the columns, so that
 * lookup fields can be bound to tables that already exist. Column types come from the view's
 * catalogue when one is given, and otherwise from the column's name.
 */
#include "query/QueryDomains.h"

#include "core/MBDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

namespace {

// Code tables are separated by commas and columns by spaces. A column is either a plain name or
// Name=Key:Code, a lookup that shows the text for Key out of code table Code. Each Code used after
// a colon must also stand in the entry's code table list, or the lookup gets no dataset. Key must
// be a plain column of the same entry, though it may come after the lookup, as MZM does in 610.
// Ids must stay unique, because a search stops at the first match.
const TQueryDomain kDomains[] = {
    {601, "TQuerySysForm", "Q_XX_XX", "XXDM", "", "XXSZD,XXLX,SX,BXXZ,DQXZ,YJNZ",
     "XXDM XXMC XXJC XXLXM XXLXLook=XXLXM:XXLX DQXZM DQXZLook=DQXZM:DQXZ BXXZM BXXZLook=BXXZM:BXXZ QTDM JYJSXM JYJSXLook=JYJSXM:SX SZSXM SXLook=SZSXM:SX XZSM XXSZDM XXSZDLook=XXSZDM:XXSZD XXDZ XZXM YZBM JZGBZ BZZNXRS LXDH FAX DZYJ XXZY SFSSMZXX YJNZM YJNZLook=YJNZM:YJNZ XXRXNL CZRXNL SFFSB SFXQB SFYEB SFCZB SFGZB SFZCB SFZGB SFXXB SFMRB SFLYB SFRZB LRR LRRQ XGR ZSQY XGRQ BZ"},
    {604, "TQuerySysForm", "Q_XX_ZY", "", "", "ZY,XXLX,BXXZ,DQXZ",
     "XXMC XXLXM XXLXLook=XXLXM:XXLX ZYM ZYLook=ZYM:ZY XZ DQXZM DQXZLook=DQXZM:DQXZ BXXZM BXXZLook=BXXZM:BXXZ XGR XGRQ LRR LRRQ BZ"},
    {650, "TQuerySysForm", "Q_SYS_USERLOGS", "ID", "HP", "EVENT",
     "ID USER_ID USER_NM FULL_NM LOG_TIME XXMC COMPUTER LOG_IP LOG_EVENT EVENTLook=LOG_EVENT:EVENT"},
    {651, "TQuerySysForm", "Q_SYS_USERINFO", "ID", "HP", "USERLX",
     "USER_ID USER_NM USER_FULL_NM USERLXM USERLXLook=USERLXM:USERLX XXMC JSBH USER_RIGHT EMAIL LRR USER_REMARK"},
    {602, "TQueryXxForm", "Q_XX_NJ", "ID", "THP", "NJ,XD,XXLX,BXXZ,DQXZ",
     "XXMC XXLXM XXLXLook=XXLXM:XXLX NJM NJLook=NJM:NJ NJZZ XDM XDLOOK=XDM:XD XN XQ DQXZM DQXZLook=DQXZM:DQXZ BXXZM BXXZLook=BXXZM:BXXZ XGR XGRQ LRR LRRQ BZ"},
    {603, "TQueryXxForm", "Q_XX_BJ", "ID", "THP", "NJ,ZY,BJLX,XXLX,BXXZ,DQXZ",
     "XXMC XXLXM XXLXLook=XXLXM:XXLX BJBH BJMC NJM NJLook=NJM:NJ BZRM BJLXM BJLXLook=BJLXM:BJLX ZYM ZYLook=ZYM:ZY XZ XN XQ DQXZM DQXZLook=DQXZM:DQXZ BXXZM BXXZLook=BXXZM:BXXZ XGR XGRQ SFBYB SFBY SFZYB SFFSB LRR LRRQ BZ"},
    {610, "TQueryXsJbxxForm", "Q_XS_JBXX", "XH2", "SUHP", "NJ,XB,MZ,TJ,HKLB,SX,ZZMM,GATQ,XSLY,ZY,XD,XXLX,BXXZ,DQXZ,BJLX,XSZT",
     "SFZ XJFH XH XM CYM XBM XBLOOK=XBM:XB CSRQ NJM NJLook=NJM:NJ XDM XDLook=XDM:XD XXMC BJMC XNBH BNBH XXLXM XXLXLook=XXLXM:XXLX DQXZM DQXZLook=DQXZM:DQXZ BXXZM BXXZLook=BXXZM:BXXZ ZZMMM ZZMMLOOK=ZZMMM:ZZMM MZLOOK=MZM:MZ MZM RXFSSM HKLBM HKLBLOOK=HKLBM:HKLB HKSXM HKSXLOOK=HKSXM:SX XZSM HKSZDSM HKBZ SXM SXLOOK=SXM:SX GATQM GATQLOOK=GATQM:GATQ TJM TJLOOK=TJM:TJ YBYXX SXZF FQ FQDW MQ MQDW JHR JHRSJ JTDZ JTXZSM JTHKSZDSM JTDH JTYM SFZS SFXQJY TC BZ LRR LRRQ XGR XGRQ"},
    {613, "TQueryStuForm", "Q_XS_JL", "ID", "TSUHP", "JLJB,JLLX,NJ,XXLX,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX BJMC JLNRSM JLJBM JLJBLOOK=JLJBM:JLJB JLRQ BJDW NJLOOK=NJM:NJ NJM LRNJM LRNJLook=LRNJM:NJ JLLXM JLLXLook=JLLXM:JLLX BNBH XNBH XN XQ BZ XSZT XSZTLOOK=XSZT:XSZT LRR LRRQ XGR XGRQ JSMCSM"},
    {614, "TQueryStuForm", "Q_XS_CF", "ID", "TSUHP", "XXLX,NJ,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX BJMC XSCFSM CFYYSM CFRQ DQRQ CXRQ SFCX BZ NJLook=NJM:NJ NJM BNBH XNBH XN XQ XSZT XSZTLOOK=XSZT:XSZT LRR LRRQ XGR XGRQ"},
    {616, "TQueryStuForm", "Q_XS_TZJK", "ID", "TSUHP", "NJ,XXLX,XSZT",
     "XH SFZ XJFH XM XXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC BNBH XNBH XN XQ ShengGaoS TiZhongS ShengGaoX TiZhongX FYSM XiongWei FeiHuoLiang XueYa MeiBo LuoYanLeftS LuoYanRightS JiaoZhengLeftS JiaoZhengRightS JiaoZhengDSLeftS JiaoZhengDSRightS LuoYanLeftX LuoYanRightX JiaoZhengLeftX JiaoZhengRightX JiaoZhengDSLeftX JiaoZhengDSRightX TingLiLeft TingLiRight ShaYan SeJue BiBing KouQiang XinZang Fei GanPi WeiChang JiZhu SiZhi PingZu PiFu ChuanRanBing XiongTou NJM NJLook=NJM:NJ JWBS Doctor BZ XSZTLOOK=XSZT:XSZT XSZT LRRQ LRR"},
    {618, "TQueryStuForm", "Q_XS_STSZ", "ID", "TSUHP", "NJ,XXLX,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC BNBH XNBH XN XQ XNDF JFDJSM ShengGao TiZhong SGTZ_FZ SGTZ_DJ M50 M50_FZ M50_DJ M800 M800_FZ M800_DJ YWQZ YWQZ_FZ YWQZ_DJ M1000 M1000_FZ M1000_DJ LWTQQ LWTQQ_FZ LWTQQ_DJ LDTY LDTY_FZ LDTY_DJ WL WL_FZ WL_DJ TJSY TJSY_FZ TJSY_DJ FHL FHL_FZ FHL_DJ M508 M508_FZ M508_DJ JJFFZ JJFSM TYJS BZR NJLook=NJM:NJ NJM XSZT XSZTLOOK=XSZT:XSZT BZ LRR LRRQ"},
    {619, "TQueryStuForm", "Q_XS_RZQK", "ID", "TSUHP", "NJ,XXLX,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC XSZWSM XN XQ BNBH XNBH NJLook=NJM:NJ NJM XSZTLOOK=XSZT:XSZT XSZT BZ LRR LRRQ"},
    {620, "TQueryStuForm", "Q_XS_KNBZ", "ID", "TSUHP", "NJ,XSZT,XXLX",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC PKLBSM PKYYSM ZKXSSM JTNSR BZJE BZRQ NJM NJLook=NJM:NJ BNBH XNBH XN XQ XSZTLOOK=XSZT:XSZT XSZT BZ LRR LRRQ"},
    {621, "TQueryStuForm", "Q_XS_PY", "ID", "TSUHP", "XXLX,NJ,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC DJ QMPY BZR BNBH XNBH XN XQ NJM NJLOOK=NJM:NJ XSZTLOOK=XSZT:XSZT XSZT LRR LRRQ"},
    {622, "TQueryStuForm", "Q_XS_KQ", "ID", "TSUHP", "NJ,XXLX,XSZT",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC SJ BJ QK KK CD ZT BNBH XNBH NJLook=NJM:NJ NJM XN XQ BZ XSZTLOOK=XSZT:XSZT XSZT LRR LRRQ"},
    {623, "TQueryStuForm", "Q_XS_CJ", "ID", "TSUHP", "NJ,XXLX,XSZT,KSLX,CJLX",
     "SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX XGR XGRQ BJMC XKSM FXSM FS ZHPJ QTPJ BNBH XNBH NJLook=NJM:NJ NJM CJLXM CJLXLook=CJLXM:CJLX KSLXM KSLXLook=KSLXM:KSLX XN XQ BZ XSZTLOOK=XSZT:XSZT XSZT LRR LRRQ XH"},
    {624, "TQueryStuForm", "Q_XS_SZ", "ID", "TSUHP", "NJ,XXLX,XSZT,PJFL",
     "XH SFZ XJFH XM XXMC LRXXMC XXLXM XXLXLook=XXLXM:XXLX BJMC PJNR PJFLM JFDJSM BNBH XNBH NJM NJLook=NJM:NJ XN XQ XSZTLOOK=XSZT:XSZT XSZT LRR LRRQ XGR XGRQ BZ"},
    {638, "TQueryYdForm", "Q_XS_YD_ZR", "ID", "TUHP", "NJ,XXLX,SX,ZXLX",
     "XH SFZ XJFH XM ZXLXM ZXLXLOOK=ZXLXM:ZXLX XXLXM XXLXLook=XXLXM:XXLX ZXYY YBJ XBJ YSXM YSXLOOK=YSXM:SX XXMC NJM NJLOOK=NJM:NJ YDRQ XNBH XN XQ BZ LRR LRRQ"},
    {639, "TQueryYdForm", "Q_XS_YD_ZC", "ID", "TUHP", "NJ,XXLX,SX,ZXLX",
     "XH SFZ XJFH XM ZXLXM ZXLXLOOK=ZXLXM:ZXLX XXLXM XXLXLook=XXLXM:XXLX ZXYY YBJ XBJ XSXM XSXLOOK=XSXM:SX XXMC NJM NJLOOK=NJM:NJ YDRQ XNBH XN XQ BZ LRR LRRQ"},
    {641, "TQueryYdForm", "Q_XS_YD_XNBD", "ID", "TUHP", "NJ,ZXLX,XSZT",
     "XH SFZ XJFH XM XXMC ZXLXM ZXLXLOOK=ZXLXM:ZXLX YBJ XBJ BNBH XNBH NJLOOK=NJM:NJ NJM XN XQ XSZT XSZTLOOK=XSZT:XSZT LRR LRRQ"},
    {642, "TQueryYdForm", "Q_XS_YD_TX", "ID", "TUHP", "NJ",
     "XH SFZ XJFH XM YBJ TXYYSM YDRQ XNBH BNBH XN XQ XXMC NJLOOK=NJM:NJ NJM BZ LRR LRRQ"},
    {643, "TQueryYdForm", "Q_XS_YD_XX", "ID", "TUHP", "NJ,XSZT",
     "XH SFZ XJFH XM YBJ XXYYSM BXBZ SFFX YDRQ XXMC NJM NJLOOK=NJM:NJ XNBH BNBH XSZT XSZTLOOK=XSZT:XSZT XN XQ BZ LRRQ LRR"},
    {644, "TQueryYdForm", "Q_XS_YD_FX", "ID", "TUHP", "NJ,XSZT",
     "XH SFZ XJFH XM NJLOOK=NJM:NJ NJM XXMC BJMC XBJ YDRQ XXRQ XN XQ BNBH XNBH XSZTLOOK=XSZT:XSZT XSZT BZ LRRQ LRR"},
    {645, "TQueryYdForm", "Q_XS_YD_SW", "ID", "TUHP", "NJ",
     "XH SFZ XJFH XM YBJ SWYYSM SFXXFZ SFFZCSW YDRQ BNBH XNBH NJLOOK=NJM:NJ NJM XXMC XN XQ BZ LRR LRRQ"},
    {647, "TQueryYdForm", "Q_XS_YD_QTJS", "ID", "TUHP", "NJ",
     "XH SFZ XJFH XM YBJ QTJSSM YDRQ XXMC NJM NJLOOK=NJM:NJ XNBH BNBH XN XQ BZ LRR LRRQ"},
    {648, "TQueryYdForm", "Q_XS_YD_QTZJ", "ID", "TUHP", "NJ,XSZT",
     "XH SFZ XJFH XM YBJ XBJ QTZJSM XXMC NJM NJLOOK=NJM:NJ BNBH XNBH XSZTLOOK=XSZT:XSZT XSZT YDRQ XN XQ BZ LRRQ LRR"},
    {653, "TQueryYdForm", "Q_XS_YD_SP_TMP", "ID", "THP", "NJ,YD",
     "ID XH XXMC XM SFZ NJM NJLook=NJM:NJ BJMC YDM YDLook=YDM:YD SPLXSM YDSM SPBZ SQR SQRQ XN XQ BZ"},
    {649, "TQueryByForm", "Q_XS_BYXX", "ID", "TUHP", "NJ,SX,XSZT,XB,XD",
     "XH SFZ XJFH XM XBM XBLook=XBM:XB JHR CSRQ XXMC XDM XDLook=XDM:XD NJM NJLOOK=NJM:NJ BJMC LQXXMC LQNJM LQNJLOOK=LQNJM:NJ LQBJMC BNBH XNBH BYQXSM XSZTM XSZTLOOK=XSZTM:XSZT HKSXM HKSXLOOK=HKSXM:SX JTDZ XN BYRQ BYZSH BZ LRRQ LRR"},
    // Repeats and skips, over the status-change records: the navigation names the function.
    {646, "TQueryYdForm", "Q_XS_YD_LJTJ", "ID", "TUHP", "NJ,YD,XSZT",
     "XH SFZ XJFH XM YDM YDLook=YDM:YD YBJ XBJ YDRQ XXMC NJM NJLOOK=NJM:NJ XNBH BNBH XN XQ XSZT XSZTLOOK=XSZT:XSZT BZ LRR LRRQ"},
};

// Guesses a column's type from its name alone, case-sensitively. ID must match exactly, so USER_ID
// stays a string. The RQ ending makes LRRQ a date while LRR is text, and LOG_TIME needs its own
// test because it lacks that ending. A new date column named otherwise depends on the catalogue
// for its type.
TFieldType TypeOf(const QString& name)
{
    if (name == QLatin1String("ID"))
        return ftInteger;
    if (name == QLatin1String("LOG_TIME"))
        return ftDateTime;
    if (name.endsWith(QLatin1String("RQ")))
        return ftDate;
    return ftString;
}

} // namespace

// Option letters are independent of order and case-sensitive: for "TSUHP" 'S' is found, for "THP"
// it is not. An entry with empty flags answers false to every letter.
bool TQueryDomain::Has(char flag) const
{
    return QByteArray(Flags).contains(flag);
}

// Scans the table in order and returns a pointer into it, so the result stays valid for the whole
// run and must not be deleted. An id without an entry gives nullptr, which the caller has to test.
const TQueryDomain* FindQueryDomain(int NavId)
{
    for (const TQueryDomain& d : kDomains) {
        if (d.NavId == NavId)
            return &d;
    }
    return nullptr;
}

int QueryDomainCount()
{
    return int(std::size(kDomains));
}

// There is no range check: i must be from 0 to QueryDomainCount() - 1.
const TQueryDomain& QueryDomainAt(int i)
{
    return kDomains[i];
}

// Appends fields in a fixed order: PageIndex, the entry's columns as listed, then StatResult. The
// code tables are created here without an owner and handed over through CodeTables; the caller
// must free them, and keep them alive as long as DataSet's lookup fields refer to them. Catalogue
// may be null.
void DeclareQueryFields(const TQueryDomain& Domain, TClientDataSet& DataSet, QList<TClientDataSet*>& CodeTables,
                        TClientDataSet* Catalogue)
{
    // The view's kind of each column (DATA_TYPE: 1 number, 2 date), as its catalogue tells it.
    QHash<QString, int> kinds;
    // With no open catalogue, or one lacking DATA_TYPE, kinds stays empty and all columns are
    // typed by name.
    if (Catalogue && Catalogue->Active() && Catalogue->FindField(QStringLiteral("DATA_TYPE"))) {
        // Walking the catalogue moves its cursor and leaves it at the end. Names are stored in
        // upper case so that a mixed-case column such as ShengGaoS still finds its row.
        for (Catalogue->First(); !Catalogue->Eof(); Catalogue->Next())
            kinds.insert(Catalogue->FieldByName(QStringLiteral("FIELD_NAME"))->AsString().toUpper(),
                         Catalogue->FieldByName(QStringLiteral("DATA_TYPE"))->AsInteger());
    }
    // The catalogue decides the family and the name may refine it: a date column LRRQ stays
    // ftDate, while one without a telling name becomes ftDateTime; likewise ID stays ftInteger,
    // but another numeric column becomes ftFloat.
    const auto typeOf = [&kinds](const QString& name) {
        const TFieldType named = TypeOf(name);
        // The default of -1 keeps a column absent from the catalogue apart from kind 0, which
        // forces text even on a name ending in RQ.
        switch (kinds.value(name.toUpper(), -1)) {
        case 1: return IsNumericType(named) ? named : ftFloat;
        case 2: return IsDateTimeType(named) ? named : ftDateTime;
        case 0: return ftString;
        default: return named;
        }
    };
    QHash<QString, TClientDataSet*> tables;
    for (const QString& code : QString::fromLatin1(Domain.CodeTables).split(u',', Qt::SkipEmptyParts)) {
        auto* table = new TClientDataSet;
        table->SetName(QStringLiteral("cds") + code);
        // One failed load must not stop the declaration of the remaining tables and fields.
        try {
            if (MBDataModule)
                MBDataModule->LoadCodeTable(*table, code);
        } catch (const std::exception&) {
            // A code table this server lacks shows its codes as they are.
        }
        // Registered even when nothing was loaded, so lookups still get a dataset and the caller
        // still receives the table to free.
        tables.insert(code, table);
        CodeTables.append(table);
    }
    DataSet.AddField(QStringLiteral("PageIndex"), ftInteger)->SetDisplayLabel(QStringLiteral("页码"));
    for (const QString& column : QString::fromLatin1(Domain.Columns).split(u' ', Qt::SkipEmptyParts)) {
        const int eq = column.indexOf(u'=');
        if (eq < 0) {
            const TFieldType type = typeOf(column);
            // Only strings carry a size; other types pass 0.
            DataSet.AddField(column, type, type == ftString ? 100 : 0);
            continue;
        }
        // LRNJLook=LRNJM:NJ splits at eq = 8 into name LRNJLook, key LRNJM and code NJ.
        const QString name = column.left(eq);
        const QString key = column.mid(eq + 1).section(u':', 0, 0);
        const QString code = column.section(u':', 1);
        TField* f = DataSet.AddField(name, ftString, 60, fkLookup);
        f->SetKeyFields(key);
        // value() yields a null pointer for a code that was not in the entry's list. Several
        // lookups may share one table, as NJLook and LRNJLook do in 613.
        f->SetLookupDataSet(tables.value(code));
        // The code table's own columns are named after the code, not after the key: for LRNJM the
        // match is made on NJM and the text is read from NJSM.
        f->SetLookupKeyFields(code + u'M');
        f->SetLookupResultField(code + QStringLiteral("SM"));
    }
    // Declared for every domain, after the listed columns, to hold a statistic's count. It is the
    // only field given a tag here.
    TField* count = DataSet.AddField(QStringLiteral("StatResult"), ftInteger);
    count->SetDisplayLabel(QStringLiteral("记录数"));
    count->SetTag(1);
}
