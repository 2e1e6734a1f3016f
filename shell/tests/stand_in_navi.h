/*
 * Overrides the navigator's form, status and data hooks so that none of them does any work or
 * opens any rows.
 */
#pragma once
// A navigator without a server: enough to be drawn, dragged and docked.
#include "shell/NaviBFrm.h"

namespace shell_stand_in {

class TStandInNavi : public TNaviBaseForm {
public:
    using TNaviBaseForm::TNaviBaseForm;

protected:
    void CreateFunctionForms(int, TRequestObj*) override {}
    void ShowNaviStatus() override {}
    // Null means no data set at each of the five levels; where a bool reference is passed it is
    // left unwritten, so the caller keeps its own value.
    TClientDataSet* OpenDataFirst(int, int) override { return nullptr; }
    TClientDataSet* OpenDataSecond(int, int, const QString&) override { return nullptr; }
    TClientDataSet* OpenDataThird(int, int, const QString&, const QString&, bool&) override { return nullptr; }
    TClientDataSet* OpenDataFourth(int, int, const QString&, const QString&, const QString&, bool&) override { return nullptr; }
    TClientDataSet* OpenDataFifth(int, int, const QString&, const QString&, const QString&, const QString&, bool&) override
    {
        return nullptr;
    }
};

} // namespace shell_stand_in
