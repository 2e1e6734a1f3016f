#pragma once
// The make-up exam's selector pages: THKBKSelectForm ("会考补考(学校)", function 990001) and
// THKBKXSelectForm ("会考补考(县)", 990002). A link hands its step the step's own text (not the
// link's caption), which the step shows as its panel caption.
#include "exam/HKUnit.h"
#include "shell/LinkSelectFrm.h"

#include <QHash>

// What a make-up selector hands the step it opens: laid out as the registration's record, so that
// the steps and report pages built on the registration's bases read it alike.
struct THKBKData : THKBMData {};

class THKBKSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    THKBKSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    THKBKData BKData;

protected:
    // ASteps: the step text of each link by its label's name.
    THKBKSelectForm(const teqa::SelectorDesc& ADesc, const QHash<QString, QString>& ASteps, TControlForm* AControlForm, int AIndex,
                    QWidget* ASheet);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const teqa::SelectorDesc& m_links;
    QHash<QString, QString> m_steps;
};

class THKBKXSelectForm : public THKBKSelectForm {
    Q_OBJECT
public:
    THKBKXSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
