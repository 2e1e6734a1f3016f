#pragma once
// TSelectXKDlgForm ("科目选择"): the subject an exempt school enters scores of, from the subjects
// it chose this term. SelectXk shows it; on OK the subject's name, its three-character code and
// its category (the fourth character of the key, empty for a key of three).
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QComboBox;

class TSelectXKDlgForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectXKDlgForm(QWidget* parent = nullptr);

    QComboBox* cobXK = nullptr;
    TClientDataSet cdsXK; // XKSM, XKM

    // The subjects of the key's form (code and category) into the box.
    void LoadSubjects(const QByteArray& APacket);
};

struct TXkChoice {
    QString SubjectName;
    QString SubjectCode;
    QString SubjectCategory;
};
// A subject key split: characters 1-3 the code, character 4 the category.
TXkChoice SplitSubjectKey(const QString& AName, const QString& AKey);
// Shows the dialog over the server's subject list; returns the modal result and, on OK, the choice.
int SelectXk(TXkChoice& AChoice);
