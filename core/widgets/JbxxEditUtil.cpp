/*
 * Applies the record rules by setting filters on code tables and by writing fields of a dataset's
 * current row. Where a rule starts from the text shown in an edit, the text is first turned into
 * its code through the code-table cache, and the code picks the filter or the value. SysInfo
 * supplies the session's county and the SelectRegion switch that steer several of these choices.
 * The filter functions accept a missing dataset, but the functions that fill a new row expect one
 * that is already in insert or edit state.
 */
#include "core/widgets/JbxxEditUtil.h"

#include "protocol/StudentRecordRules.h"

#include <algorithm>

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/MBDataIntf.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>

namespace {

bool InEditState(const TClientDataSet* dataSet)
{
    return dataSet != nullptr && dataSet->Active()
        && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

void SetFilterOn(TClientDataSet* dataSet, const QString& filter)
{
    if (dataSet == nullptr)
        return;
    // The text is set first, so a filter that was off is not switched on with its previous text.
    dataSet->SetFilter(filter);
    dataSet->SetFiltered(true);
}

void SetText(TClientDataSet* dataSet, const char* fieldName, const QString& value)
{
    dataSet->FieldByName(QString::fromLatin1(fieldName))->SetAsString(value);
}

// Code to text through the cache; empty without a cache.
QString CodeOf(const QString& table, const QString& textField, const QString& codeField, const QString& text)
{
    QString code;
    // The code comes back through the third argument, between the two field names.
    if (IMBDataModule* module = CodeTableModule())
        module->CodeToText(table, textField, code, codeField, text);
    return code;
}

// The code table of an edit with a key mode that the user may change (a data edit by its link's
// read-only flag, whatever the record's state).
TClientDataSet* EditTable(TCcCustomEdit* edit)
{
    // The callers take nullptr as nothing to do, so the table of a free-text or read-only edit
    // keeps the filter it has.
    if (edit == nullptr || edit->KeyMode() == kmNone)
        return nullptr;
    auto* dataEdit = qobject_cast<TCcDBEdit*>(edit);
    const bool readOnly = dataEdit != nullptr ? dataEdit->ReadOnly() : edit->isReadOnly();
    return readOnly ? nullptr : edit->CodeTable();
}

} // namespace

QString GetFirstRxfs(TClientDataSet* rxfsDataSet, bool useFirst)
{
    // The row count is checked because row 0 is read directly below.
    if (!useFirst || rxfsDataSet == nullptr || !rxfsDataSet->Active() || rxfsDataSet->RowCount() == 0)
        return QString();
    return rxfsDataSet->TextAt(0, rxfsDataSet->FieldByName(QStringLiteral("RXFSSM"))->Index());
}

void FilterZzmmByStage(TClientDataSet* dataSet, const QString& njm)
{
    // The server holds an entry to the same list.
    QStringList terms;
    // One comparison per allowed code, joined with OR: codes A and B give ZZMMM='A' OR ZZMMM='B'.
    for (const QString& code : protocol::student::StageZzmmCodes(njm))
        terms << QStringLiteral("ZZMMM='%1'").arg(code);
    SetFilterOn(dataSet, terms.join(QStringLiteral(" OR ")));
}

void FilterRxfsByStage(TClientDataSet* dataSet, const QString& njm)
{
    // The first character of njm is also the position of the flag in XD: "31" gives stage 3 and
    // the filter SUBSTRING(XD,3,1)='1'. For another first character the present filter text is
    // kept and only switched on.
    const QString stage = njm.left(1);
    if (stage == QLatin1String("1") || stage == QLatin1String("2") || stage == QLatin1String("3"))
        SetFilterOn(dataSet, QStringLiteral("SUBSTRING(XD,%1,1)='1'").arg(stage));
    else if (dataSet != nullptr)
        dataSet->SetFiltered(true);
}

void FilterTjmByClassType(TClientDataSet* dataSet, const QString& bjlxm)
{
    if (dataSet == nullptr)
        return;
    // Each list must hold exactly five codes, because the filter below reads kinds[0] to kinds[4].
    // 17 and 19 are in all three lists, while 14, 15 and 16 are each shared by two class types.
    QStringList kinds;
    if (bjlxm == QLatin1String("21"))
        kinds = {QStringLiteral("11"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("17"), QStringLiteral("19")};
    else if (bjlxm == QLatin1String("22"))
        kinds = {QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("19")};
    else if (bjlxm == QLatin1String("23"))
        kinds = {QStringLiteral("13"), QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("19")};
    if (kinds.isEmpty()) {
        dataSet->SetFiltered(false);
        dataSet->SetFilter(QString());
        return;
    }
    SetFilterOn(dataSet, QStringLiteral("TJM='%1' or TJM='%2' or TJM='%3' or TJM='%4' or TJM='%5'")
                             .arg(kinds[0], kinds[1], kinds[2], kinds[3], kinds[4]));
}

void ClearDataSetFilter(TDataSource* source)
{
    TClientDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
    if (dataSet == nullptr)
        return;
    // Switched off before the text is cleared, the reverse of the order in SetFilterOn.
    dataSet->SetFiltered(false);
    dataSet->SetFilter(QString());
}

void FilterXzByCounty(TCcCustomEdit* countyEdit, TCcCustomEdit* townEdit)
{
    // Checked before the county is looked up, so an edit without a usable table costs no lookup.
    TClientDataSet* table = EditTable(townEdit);
    if (table == nullptr)
        return;
    const QString county = countyEdit != nullptr ? CodeOf(QStringLiteral("SX"), QStringLiteral("SXSM"),
                                                          QStringLiteral("SXM"), countyEdit->text())
                                                 : QString();
    const QString own = SysInfo.SXM;
    // The codes are compared from the widest region down: two characters, then four, then the
    // whole. With an own county of 330102, 440103 gives 999, 330203 gives 998, 330103 gives 997,
    // and 330102 itself gives the townships without these three codes. A county text without a
    // code counts as the farthest case, 999.
    if (county.isEmpty() || county.left(2) != own.left(2))
        SetFilterOn(table, QStringLiteral("XZM= '999'"));
    else if (county.left(4) != own.left(4))
        SetFilterOn(table, QStringLiteral("XZM= '998'"));
    else if (county != own)
        SetFilterOn(table, QStringLiteral("XZM= '997'"));
    else
        SetFilterOn(table, QStringLiteral("XZM<> '999' AND  XZM<> '998' AND XZM<> '997'"));
}

void SetHkTownDefaults(TCcCustomEdit* communityEdit, TCcCustomEdit* townEdit)
{
    TClientDataSet* table = EditTable(communityEdit);
    if (table == nullptr)
        return;
    const QString town = townEdit != nullptr
        ? CodeOf(QStringLiteral("XZ"), QStringLiteral("XZSM"), QStringLiteral("XZM"), townEdit->text())
        : QString();
    // No township, or a text without a code, leaves all communities on offer.
    if (town.isEmpty()) {
        table->SetFiltered(false);
        table->SetFilter(QString());
    } else if (town == QLatin1String("997") || town == QLatin1String("998") || town == QLatin1String("999")) {
        // The three special townships have one matching community each, whose HKSZDM is 999
        // followed by the township code: 998 selects 999998.
        SetFilterOn(table, FilterEquals(QStringLiteral("HKSZDM"), QStringLiteral("999") + town));
    } else {
        SetFilterOn(table, FilterEquals(QStringLiteral("XZM"), town));
    }
}

void SetCodeEditMode(TCcCustomEdit* edit, bool codeMode, TDataSource* source)
{
    if (edit == nullptr)
        return;
    if (codeMode) {
        edit->SetKeyMode(kmOther);
        edit->SetKeySet(ksAlNum);
        // The input method changes with the mode: off while codes are typed, on again for free
        // text.
        edit->SetEditInput(eiCode);
        edit->SetMBSource(source);
        edit->ApplyDefaultFields();
        edit->ApplyDefaultLength();
    } else {
        // With kmNone, EditTable returns nullptr for this edit, so FilterXzByCounty and
        // SetHkTownDefaults leave it alone until code mode returns.
        edit->SetKeyMode(kmNone);
        edit->SetKeySet(ksNone);
        edit->SetEditInput(eiChinese);
        edit->SetMBSource(nullptr);
    }
}

void SetOutsideHkTexts(TClientDataSet* dataSet, const QString& countyText, const QString& xzsm,
                       const QString& xzSelectMb, const QString& hkszdSelectMb, const QString& hkszdsm)
{
    // Whether a text is empty is judged from the arguments, not from the dataset, so the caller
    // must pass the record's current values.
    if (!InEditState(dataSet) || SysInfo.SelectRegion == YesText || countyText.isEmpty())
        return;
    const QString county = CodeOf(QStringLiteral("SX"), QStringLiteral("SXSM"), QStringLiteral("SXM"), countyText);
    const QString kind = HkRegionKindText(county);
    if (kind.isEmpty())
        return;
    // Each text is judged by itself: it is written only while empty and only if its own setting is
    // YesText, so one may be filled and the other left.
    if (xzsm.isEmpty() && xzSelectMb == YesText)
        SetText(dataSet, "XZSM", kind);
    if (hkszdsm.isEmpty() && hkszdSelectMb == YesText)
        SetText(dataSet, "HKSZDSM", kind);
}

void FillBirthSexFromIdCard(TClientDataSet* dataSet, const QString& sfz, const QString& gatqText,
                            const QString& xbm, const QString& csrq, TIdCardFilled* filledBefore)
{
    if (!InEditState(dataSet) || (sfz.size() != 15 && sfz.size() != 18))
        return;
    // An exception from the lookup, the parsing or a field write ends in the empty handler below
    // and does not reach the caller.
    try {
        const QString gatq = gatqText.isEmpty()
            ? QString()
            : CodeOf(QStringLiteral("GATQ"), QStringLiteral("GATQSM"), QStringLiteral("GATQM"), gatqText);
        // Only an empty code or "0" goes on. A text without a code also gives an empty one and is
        // treated like "0".
        if (!gatq.isEmpty() && gatq != QLatin1String("0"))
            return;
        QString sex, birth;
        SfzToBirthDate(sfz, sex, birth);
        TDateTime date;
        // A number without a real date stops here, so its sex is not used either.
        if (!TDateTime::TryParse(birth, date) || !date.ToDate().isValid())
            return;
        // Values an earlier number of this record filled in follow the number when it is
        // corrected; values the user entered stay.
        TField* birthField = dataSet->FieldByName(QStringLiteral("CSRQ"));
        TField* sexField = dataSet->FieldByName(QStringLiteral("XBM"));
        const TField* xh = dataSet->FindField(QStringLiteral("XH"));
        // The row number and XH together identify the record, as in "5|1001"; a row whose XH is
        // still empty is told apart by its number alone.
        const QString record = QStringLiteral("%1|%2").arg(dataSet->RecNo()).arg(xh ? xh->AsString() : QString());
        const bool sameRecord = filledBefore && filledBefore->Record == record;
        // A value counts as filled in only while the field still reads exactly as it was left. If
        // an earlier number wrote 2010/01/05 and the field still shows it, it may be replaced;
        // once the user makes it 2010/01/06, it stays.
        const auto fromNumber = [sameRecord](const TField* field, const QString& filled) {
            return sameRecord && !filled.isEmpty() && field && field->AsString() == filled;
        };
        // Both values are checked before either is written, so a failure changes nothing.
        // A date edit with nothing typed shows only its separators ("//").
        const bool writeDate = csrq.isEmpty() || IsEmptyDateText(csrq) || fromNumber(birthField, filledBefore ? filledBefore->Birth : QString())
                               || std::none_of(csrq.begin(), csrq.end(), [](QChar c) { return c.isDigit(); });
        // An empty sex from the number never overwrites what the record has.
        const bool writeSex = !sex.isEmpty() && (xbm.isEmpty() || fromNumber(sexField, filledBefore ? filledBefore->Sex : QString()));
        QString dateText = date.DateText();
        // Puts the date into the session's notation before it is written: with "-" as separator,
        // 2010/01/05 becomes 2010-01-05.
        if (!DateSeparator.isEmpty())
            dateText.replace(QLatin1Char('/'), DateSeparator);
        if (writeDate && birthField != nullptr)
            birthField->SetAsString(dateText);
        if (writeSex && sexField != nullptr)
            sexField->SetAsString(sex);
        if (filledBefore) {
            // On another record the remembered values are dropped first, so they cannot match a
            // value there by chance.
            if (!sameRecord)
                *filledBefore = {record, QString(), QString()};
            // Read back from the field instead of keeping dateText, because the next call compares
            // with AsString, which may format the date differently.
            if (writeDate && birthField != nullptr)
                filledBefore->Birth = birthField->AsString();
            if (writeSex && sexField != nullptr)
                filledBefore->Sex = sexField->AsString();
        }
    } catch (...) {
    }
}

void SetDefaultGuardian(TClientDataSet* dataSet, const QString& fatherName, const QString& jhr,
                        const QString& jhrgxsm)
{
    // A name or a relation alone is enough to block the default, so the two fields are written
    // only as a pair and cannot contradict an entry.
    if (!InEditState(dataSet) || fatherName.isEmpty() || !jhr.isEmpty() || !jhrgxsm.isEmpty())
        return;
    SetText(dataSet, "JHR", fatherName);
    SetText(dataSet, "JHRGXSM", QStringLiteral("父亲"));
}

void SetNewStudentDefaults(TClientDataSet* dataSet, TClientDataSet* rxfsDataSet, const QString& xxdm,
                           bool useFirstRxfs, const QString& bjlxm, const QString& bjmc, const QString& bjbh,
                           const QString& njm)
{
    // Neither the dataset nor its state is checked here, and every field below is overwritten
    // whatever it holds. Call this once on a fresh row, before the user enters anything.
    SetText(dataSet, "BS", QStringLiteral("1"));
    SetText(dataSet, "ISSEND", QStringLiteral("1"));
    SetText(dataSet, "LRR", SysInfo.UserName);
    SetText(dataSet, "LRRQ", SysInfo.ServerDate);
    // Each call makes a new identifier, so repeating the call on the same row would change it.
    SetText(dataSet, "GUID_ID", NewGuidString());
    SetText(dataSet, "XXDM", xxdm);
    SetText(dataSet, "NJM", njm);
    SetText(dataSet, "BJBH", bjbh);
    SetText(dataSet, "BJMC", bjmc);
    SetText(dataSet, "RXNF", GetEntryYear(njm));
    SetText(dataSet, "JYJSXM", SysInfo.SXM);
    SetText(dataSet, "XH", QString());
    SetText(dataSet, "XSZT", QStringLiteral("01"));
    SetText(dataSet, "SFZR", NoText);
    SetText(dataSet, "SFZS", NoText);
    SetText(dataSet, "SFXQJY", YesText);
    // Stays empty unless useFirstRxfs is set and the table is open with at least one row.
    SetText(dataSet, "RXFSSM", GetFirstRxfs(rxfsDataSet, useFirstRxfs));
    SetText(dataSet, "TJM", GetDefaultStudentKind(bjlxm));
    SetText(dataSet, "MZM", QStringLiteral("01"));
    SetText(dataSet, "GATQM", QStringLiteral("0"));
    SetText(dataSet, "ZZMMM", GetDefaultZzmm(njm));
    // With SelectRegion at NoText both county fields start as the session's county. Otherwise SXM
    // is emptied and HKSXM is not touched.
    if (SysInfo.SelectRegion == NoText) {
        SetText(dataSet, "HKSXM", SysInfo.SXM);
        SetText(dataSet, "SXM", SysInfo.SXM);
    } else {
        SetText(dataSet, "SXM", QString());
    }
}

void NewChildDefaults(TClientDataSet* dataSet, const QString& xxdm, const QString& yenjm, const QString& bjmc,
                      const QString& bjbh)
{
    // Many of these fields and values also stand in SetNewStudentDefaults, so a change to a shared
    // default has to be made in both. The grade and the status go to YENJM and YEZT here.
    SetText(dataSet, "BS", QStringLiteral("1"));
    SetText(dataSet, "ISSEND", QStringLiteral("1"));
    SetText(dataSet, "LRR", SysInfo.UserName);
    SetText(dataSet, "LRRQ", SysInfo.ServerDate);
    SetText(dataSet, "GUID_ID", NewGuidString());
    SetText(dataSet, "XXDM", xxdm);
    SetText(dataSet, "YENJM", yenjm);
    SetText(dataSet, "BJBH", bjbh);
    SetText(dataSet, "BJMC", bjmc);
    SetText(dataSet, "JYJSXM", SysInfo.SXM);
    SetText(dataSet, "XH", QString());
    SetText(dataSet, "YEZT", QStringLiteral("01"));
    SetText(dataSet, "MZM", QStringLiteral("01"));
    SetText(dataSet, "GATQM", QStringLiteral("0"));
    // Only HKSXM gets the county; unlike for a student, SXM is not written in either case.
    if (SysInfo.SelectRegion == NoText)
        SetText(dataSet, "HKSXM", SysInfo.SXM);
}

QString CodeOfText(const QString& table, const QString& textField, const QString& codeField, const QString& text)
{
    // The run's code-table cache, as the pages read it.
    QString code;
    // An empty text is answered without a lookup, a check that CodeOf above does not make.
    if (MBDataModule && !text.isEmpty())
        MBDataModule->CodeToText(table, textField, code, codeField, text);
    return code;
}

protocol::student::RelationInput SessionRelationInput(std::function<QString(const char* field)> value)
{
    protocol::student::RelationInput in;
    // The function is called later, when a relation asks for a field, so whatever it captured by
    // reference must live as long as the returned input.
    in.Value = std::move(value);
    // Captures nothing and finds the cache at each call, so a lookup without a cache gives an
    // empty code.
    in.Code = [](const char* table, const char* key, const char* text, const QString& v) {
        return CodeOfText(QLatin1String(table), QLatin1String(key), QLatin1String(text), v);
    };
    in.OwnCounty = SysInfo.SXM;
    in.SelectRegion = SysInfo.SelectRegion;
    // Two characters are the province part of a region code, the same length FilterXzByCounty
    // compares.
    in.ProvincePrefix = HomeProvinceCode().left(2);
    return in;
}

protocol::student::RelationInput SessionRelationInput(TClientDataSet& dataSet)
{
    // Holds a reference to the dataset: it must outlive the input, and values are read from the
    // row that is current at the time of each call, not from a snapshot.
    return SessionRelationInput([&dataSet](const char* field) {
        TField* f = dataSet.FindField(QLatin1String(field));
        return f ? f->AsString() : QString();
    });
}

void ReadPlaceEntryModes(QString& xzSelectMode, QString& hkszdSelectMode)
{
    // Free choice of regions makes both places typed text; the settings are then not read.
    if (hkszdSelectMode.isEmpty())
        hkszdSelectMode = SysInfo.SelectRegion == YesText
                              ? NoText
                              : RemoteServerDataModule->GetSysConfig(QStringLiteral("HKSZD_SELECT_MB"), NoText);
    // This setting is asked for with YesText, the community setting above with NoText, so the two
    // calls are not interchangeable. Once filled, a mode is kept; emptying the string makes the
    // next call read it again.
    if (xzSelectMode.isEmpty())
        xzSelectMode = SysInfo.SelectRegion == YesText
                           ? NoText
                           : RemoteServerDataModule->GetSysConfig(QStringLiteral("XZ_SELECT_MB"), YesText);
}

bool RecordEditKeyPress(TCcDBEdit* edit, QKeyEvent* key, TClientDataSet& dataSet, bool idCardEdit)
{
    if (idCardEdit) {
        // Shortcuts with Ctrl or Alt, and keys that carry no single character, go on to the edit
        // unfiltered.
        if (key->text().size() != 1 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        QChar typed = key->text().at(0);
        TField* gatq = dataSet.FindField(QStringLiteral("GATQM"));
        FilterIdCardKey(gatq ? gatq->AsString() : QString(), typed);
        // FilterIdCardKey changes the character in place. Unchanged means the edit handles the key
        // itself, null means it is dropped, and anything else is the replacement sent below.
        if (typed == key->text().at(0))
            return false;
        // A small "x" goes in as "X"; other keys are dropped.
        if (!typed.isNull()) {
            QKeyEvent upper(QEvent::KeyPress, Qt::Key_X, key->modifiers(), QString(typed));
            QCoreApplication::sendEvent(edit, &upper);
        }
        // The original key counts as taken even when a replacement was sent, otherwise both
        // characters would go in.
        return true;
    }
    if (key->key() != Qt::Key_Backspace || edit->KeyMode() == kmNone || !dataSet.Active())
        return false;
    // The row must be in edit or insert state before its field can be cleared, so a browsed row is
    // opened for editing first.
    if (dataSet.State() != dsEdit && dataSet.State() != dsInsert)
        dataSet.Edit();
    if (TField* field = dataSet.FindField(edit->DataField()))
        field->Clear();
    // A text picked from a table goes as a whole, since with one character removed it would no
    // longer match a row. The edit is emptied even if the dataset lacks its field.
    edit->clear();
    return true;
}

QString DateFieldText(TClientDataSet& dataSet, const char* name)
{
    TField* field = dataSet.FindField(QLatin1String(name));
    if (!field || field->IsNull())
        return QString();
    const QVariant value = field->Value();
    // A value with a time keeps only its day: 2010-01-05 08:30 gives "2010/01/05". The test looks
    // at the type, not the content, so a text that is no date ends as an invalid date and is
    // returned as it stands.
    const QDate date = value.canConvert<QDateTime>() ? value.toDateTime().date() : value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : field->AsString();
}
