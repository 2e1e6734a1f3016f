#pragma once
// TYdZrDialog2Form: the class of the receiving school, a date and a remark for a transfer in, or,
// in its second mode, the class and date a suspended student resumes in. It only reads its class
// list and hands the choice back.
#include "core/forms/DialogFrm.h"

#include <QDate>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TClientDataSet;

class TYdZrDialog2Form : public TDialogForm {
    Q_OBJECT
public:
    // AIsTransfer: transfer in, else resumption.
    TYdZrDialog2Form(bool AIsTransfer, QWidget* parent = nullptr);

    bool IsTransfer = true;
    QLineEdit* cedtXM = nullptr;
    QLabel* lblDW = nullptr;
    QComboBox* cobBJ = nullptr;
    QLabel* lblRQ = nullptr;
    QLineEdit* cdatZXRQ = nullptr;
    QPlainTextEdit* dmoBZ = nullptr;

    // The classes' names with their codes as item data; a single class is preselected.
    void FillClasses(TClientDataSet& Classes);
    void actOkExecute();
};

// Returns the modal result; on OK the chosen class's code and name, the remark (trimmed) and the
// date edit's text, a day that exists.
int ShowYdZrDialog2Form(TClientDataSet& Classes, bool IsTransfer, const QString& StudentName, const QString& ImeName,
                        QString& ClassCode, QString& ClassName, QString& Remark, QString& Date);
