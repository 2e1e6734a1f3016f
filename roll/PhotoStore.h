#pragma once
// What the register's capture and the photo dialogs share: the photo calls of "open_xs_jbxx" and
// the storing of a new photo row.
#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The schools the caller may choose (op 81 for the school code) into the combo, text XXMC and
// key XXDM, the named one chosen; the combo is enabled only when there is a choice.
void LoadPhotoSchools(QComboBox* ACombo, TClientDataSet& AWork, const QString& ASchoolCode, const QString& ASchoolName);
