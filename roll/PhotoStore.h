#pragma once
// What the register's capture and the photo dialogs share: the photo calls of "open_xs_jbxx" and
// the storing of a new photo row.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class TClientDataSet;

// "open_xs_jbxx" with the student number [4], school [5], class [6] and grade [7]; ALookup holds
// the lookup texts [11]..[14] (identity-card number, auxiliary number, in-class number, name).
QByteArray OpenPhotoProc(int AOp, const QString& AXH, const QString& AXXDM, const QString& ABJBH = QString(),
                         const QString& ANJM = QString(), const QStringList& ALookup = QStringList());

// Stores AJpeg as the student's photo. APhoto holds the student's photo row as op 21 answered
// (or none): a stored row lends its first recorder, date and id and its flag ("0" becomes "2");
// otherwise the row is new ("1"). Only the new row is sent: the server replaces the stored row
// with it in one transaction, so a refused save leaves the old photo in place. AQuiet: a refusal
// gives false instead of the reconcile dialog (a batch lists it itself), its message in ARefusal.
bool StorePhoto(TClientDataSet& APhoto, const QString& AXH, const QString& ANJM, const QByteArray& AJpeg, bool AQuiet = false,
                QString* ARefusal = nullptr);

// What a student's new photo row takes over from his stored one: the first recorder, date and
// id, and the flag ("0", never sent, becomes "2"); with no stored row, a new row's ("1").
struct TPhotoKeep {
    QString LRR;
    QString LRRQ;
    QString GUID_ID;
    QString BS;
};
// From the current row of AStored (a photo row as op 21 or 23 answers it); nullptr: none stored.
TPhotoKeep PhotoKeep(TClientDataSet* AStored);
// Appends the student's new photo row to APhoto (the photo table's layout).
void AppendPhotoRow(TClientDataSet& APhoto, const QString& AXH, const QString& ANJM, const TPhotoKeep& AKeep,
                    const QByteArray& AJpeg);
// Sends the rows APhoto logged as one change set, each refused row to ARefused (the cursor on it)
// instead of the reconcile dialog. False when a row was refused; the server then stored none.
bool SavePhotoRows(TClientDataSet& APhoto,
                   const std::function<void(TClientDataSet& APhoto, int AErrorCode, const QString& AMessage)>& ARefused);

// The schools the caller may choose (op 81 for the school code) into the combo, text XXMC and
// key XXDM, the named one chosen; the combo is enabled only when there is a choice.
void LoadPhotoSchools(QComboBox* ACombo, TClientDataSet& AWork, const QString& ASchoolCode, const QString& ASchoolName);
