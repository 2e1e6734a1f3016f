#pragma once
// The student-record rules that work on datasets and code edits: the filters that narrow code
// tables to what a stage, class type, county or township allows, the household texts and the
// birth date and sex taken from the identity-card number, and the default values of a new
// student and of a new kindergarten child. None of them raises for bad data.
#include "protocol/StudentRecordRules.h"

#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;
class TCcCustomEdit;
class TCcDBEdit;
class TClientDataSet;
class TDataSource;

// RXFSSM of the entry-mode table's first row when useFirst is set; else empty.
QString GetFirstRxfs(TClientDataSet* rxfsDataSet, bool useFirst);

// Political status codes allowed for the stage of NJM.
void FilterZzmmByStage(TClientDataSet* dataSet, const QString& njm);
// Entry modes allowed for the stage of NJM (XD is a three-character flag string per mode).
void FilterRxfsByStage(TClientDataSet* dataSet, const QString& njm);
// Student categories allowed for the class types 21, 22 and 23; other types: no filter.
void FilterTjmByClassType(TClientDataSet* dataSet, const QString& bjlxm);
// Filter off and cleared on the source's dataset.
void ClearDataSetFilter(TDataSource* source);
// The townships the county chosen in countyEdit allows (special codes 997/998/999 for other
// counties, cities and provinces), set on townEdit's code table.
void FilterXzByCounty(TCcCustomEdit* countyEdit, TCcCustomEdit* townEdit);
// The communities of the township chosen in townEdit, set on communityEdit's code table.
void SetHkTownDefaults(TCcCustomEdit* communityEdit, TCcCustomEdit* townEdit);
// Switches an edit between code-table entry (text of the table's rows, letters and digits) and
// free text.
void SetCodeEditMode(TCcCustomEdit* edit, bool codeMode, TDataSource* source);

// Writes "省外", "省内外地市" or "本地市外县区" into the empty township and community texts of
// a record whose household county lies outside the session's county.
void SetOutsideHkTexts(TClientDataSet* dataSet, const QString& countyText, const QString& xzsm,
                       const QString& xzSelectMb, const QString& hkszdSelectMb, const QString& hkszdsm);
// What an identity-card number wrote into a record, so that a corrected number can put right what
// the mistyped one wrote, and only that: a value the user entered differs from it.
struct TIdCardFilled {
    QString Record; // the record it was written into
    QString Birth;
    QString Sex;
};
// Birth date and sex from a mainland identity-card number (15 or 18 characters) into the empty
// fields CSRQ and XBM of a record in edit state; failures leave the record unchanged. An edit
// page passes filledBefore, kept with the page: a birth date and a sex an earlier number of the
// same record filled in then follow the number when it is corrected.
void FillBirthSexFromIdCard(TClientDataSet* dataSet, const QString& sfz, const QString& gatqText,
                            const QString& xbm, const QString& csrq, TIdCardFilled* filledBefore = nullptr);
// The father becomes the guardian when no guardian is given.
void SetDefaultGuardian(TClientDataSet* dataSet, const QString& fatherName, const QString& jhr,
                        const QString& jhrgxsm);

// The defaults of a new student row (the dataset is in insert or edit state).
void SetNewStudentDefaults(TClientDataSet* dataSet, TClientDataSet* rxfsDataSet, const QString& xxdm,
                           bool useFirstRxfs, const QString& bjlxm, const QString& bjmc, const QString& bjbh,
                           const QString& njm);
// The defaults of a new kindergarten child row.
void NewChildDefaults(TClientDataSet* dataSet, const QString& xxdm, const QString& yenjm, const QString& bjmc,
                      const QString& bjbh);

// ---- What the student register and the kindergarten's register of children share

// The code of a code table's row by its text; empty for an empty text or without the cache.
QString CodeOfText(const QString& table, const QString& textField, const QString& codeField, const QString& text);
// The relations' input for a record of the session's county: its values by field name, the
// code texts from the run's code-table cache; the caller adds the class and the place-entry modes.
protocol::student::RelationInput SessionRelationInput(std::function<QString(const char* field)> value);
// The same over a record of a dataset; a field the dataset lacks reads empty.
protocol::student::RelationInput SessionRelationInput(TClientDataSet& dataSet);
// The settings that say whether townships and communities are picked from their tables, read
// once (each only while empty); both "否" when the session chooses regions freely.
void ReadPlaceEntryModes(QString& xzSelectMode, QString& hkszdSelectMode);
// A key on an edit of the record: the identity-card edit takes only what a number may hold (a
// small "x" goes in as "X"); Backspace empties the field of an edit picking from a code table.
// True when the key was taken.
bool RecordEditKeyPress(TCcDBEdit* edit, QKeyEvent* key, TClientDataSet& dataSet, bool idCardEdit);
// A date field as "yyyy/MM/dd", as the identity-card check compares it; empty when null.
QString DateFieldText(TClientDataSet& dataSet, const char* name);
