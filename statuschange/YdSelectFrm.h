#pragma once
// TYdSelectForm: page 0 of the status-change function, a picture menu of the fifteen kinds in
// three columns. A kind opens its page (its number) with a TXSYDData that carries the kind word.
// Kinds a bureau switched off ("否" in the setting named after the kind's caption) are marked
// "(学校禁用)" and stay inert for everybody but bureau users.
#include "shell/NormalFrm.h"

#include <QList>

#include <array>

class QLabel;
class QToolButton;

// The context handed from page to page within the function; receivers copy it whole.
struct TXSYDData {
    QString KindName;
    QString SchoolCode;
    QString SchoolName;
    bool IsOtherIncrease = false;
    bool IsModify = false;
    QString OrigCountyCode;
    QString Reason;
    QString OrigClassName;
    QString NewClassName;
    QString NewClassCode;
    QString RecordGuid;
    int ReturnPage = 0;
};

class TYdSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TYdSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    struct TKind {
        int Page;
        QString Caption; // also the name of the setting that switches the kind
        QString Word;
        QLabel* Label = nullptr;
        QToolButton* Picture = nullptr;
    };
    QList<TKind> Kinds; // in the order of the columns
    QLabel* lblClose = nullptr;
    TXSYDData Data;

    // Opens the kind's page (the kind handlers of the pictures and labels).
    void OpenKind(int APage);
    void LoadKindSwitches();
    void ApplyKindSwitch(const QString& AName, const QString& AValue);
    // The label or picture of a kind's caption; nullptr when none.
    QLabel* KindLabel(const QString& ACaption) const;
    QToolButton* KindPicture(const QString& ACaption) const;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
