#pragma once
// TSysXqxxManForm: the term rollover (function 86). It lists every school of the county with its
// readiness, and moves the county to the next term only when every school is "可升级": the
// server's start, each school's eleven steps in list order under the two-bar progress window, the
// close; then the program starts anew so that everybody signs in to the new term.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/NormalFrm.h"

#include <functional>

class QLabel;
class QLineEdit;
class TDBGridEhVorendEx;

class TSysXqxxManForm : public TNormalForm {
    Q_OBJECT
public:
    TSysXqxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QLabel* lblNote = nullptr;
    QLineEdit* cedtCurrXN = nullptr;
    QLineEdit* cedtCurrXQ = nullptr;
    TDBGridEhVorendEx* dbgHint = nullptr;
    QAction* actOK = nullptr;
    TClientDataSet cdsSJInfo;
    TDataSource dsSJInfo;
    QString NextXN;
    QString NextXQ;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    // The current and next term shown, the schools and each one's readiness read from the server.
    void LoadRolloverStates(const QString& XN, const QString& XQ);
    // The first school that is not "可升级" stops with its name and its state.
    void CheckAllUpgradable();
    void actOKExecute();

    // Ends the program and starts it anew after the rollover; tests and the headless drive
    // replace it.
    static std::function<void()>& Restart();

private:
    QByteArray CallXqxx(int AOp, const QString& ASchool = QString());
    void RunRolloverStep(int AStep);
    void ShowSchoolCount();
};
