#pragma once
// The lists the administration pages pick from arrive with bare field names: each is shown under
// its captions, and every field without one (keys, codes) stays hidden.
#include "platform/dataset/ClientDataSet.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

// ACaptions: field name (as the server spells it, case ignored) and caption.
inline void LabelListFields(TClientDataSet& AList, std::initializer_list<std::pair<const char*, const char*>> ACaptions)
{
    QHash<QString, QString> captions;
    for (const auto& [name, caption] : ACaptions)
        captions.insert(QString::fromUtf8(name).toUpper(), QString::fromUtf8(caption));
    for (int i = 0; i < AList.FieldCount(); ++i) {
        TField* f = AList.Fields(i);
        const auto caption = captions.constFind(f->FieldName().toUpper());
        f->SetVisible(caption != captions.constEnd());
        if (caption != captions.constEnd())
            f->SetDisplayLabel(caption.value());
    }
}
