#pragma once
// The evaluation's selector pages (functions 1411 to 1444 and 1506): one class shows each
// function's description and hands the page a link opens its TPjData, of which the link sets
// the title and the item, the fitness class or kind, or the query's scope.
#include "evaluation/PjData.h"
#include "shell/LinkSelectFrm.h"

#include <QList>

class TPjSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TPjSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TPjData PjData;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const teqa::SelectorDesc& m_desc;
};

namespace PjSelectors {
// What a link sets in the record; a null field is left as an earlier click left it.
struct LinkData {
    const char* Link;
    const char* Title = nullptr; // nullptr: the link's own text
    const char* ItemCode = nullptr;
    const char* TestClass = nullptr;
    const char* ItemKind = nullptr;
    int AllItems = -1; // -1: left alone
};
struct Selector {
    const char* ClassName;
    teqa::SelectorDesc Desc;
    QList<LinkData> Data;
};
// Every selector of the evaluation, in the order of the functions.
const QList<Selector>& All();
} // namespace PjSelectors
