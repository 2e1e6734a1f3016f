#pragma once
// TCodeAddForm ("增加" + name + "码"): the entry dialog of the code pick dialog for a new code.
// It is the code add dialog of the code hint window; only its caption differs and the course
// short name is asked for the course table "XK".
#include "core/widgets/CodeAdd2Frm.h"

class TCodeAddForm : public TCodeAdd2Form {
    Q_OBJECT
public:
    TCodeAddForm(TClientDataSet* DataSet, const QString& Name, const QString& CodeTable, QWidget* parent = nullptr);
};

// Opens with the code and text given (what the user typed before), on OK gives the new code and
// text, and the course short name when the table is "XK".
int AddCode(TClientDataSet* DataSet, const QString& Name, const QString& ImeName, QString& Text, QString& Code,
            const QString& CodeTable, QString* ShortName = nullptr);
