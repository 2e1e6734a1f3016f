#pragma once
// The codes of the rows of a change set that the server did not apply, where the client answers
// them otherwise than a database failure (the other codes: server/core/ChangeSetResolver.h).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace protocol {

// A row refused by the server's rules (scope, locks, allowed values): its message says why in
// the user's words, so the client shows it as a plain message at the field it concerns.
inline constexpr int kReconcileRefused = 4200;

// A row left unapplied only because another row of the same change set failed: it has no fault
// of its own to show.
inline constexpr int kReconcileNotApplied = 0;

// A row whose key another stored row holds. Its message names the key's columns with the row's
// values ("数据表MB_RXFS中已存在相同的记录: RXFSM='01'"), so that the client can name them by
// the captions the user reads.
inline constexpr int kReconcileDuplicate = 3631;

using KeyValues = QList<QPair<QString, QString>>;

inline QString DuplicateRowMessage(const QString& table, const KeyValues& key)
{
    QString text = QStringLiteral("数据表%1中已存在相同的记录").arg(table);
    QStringList parts;
    for (const auto& [column, value] : key)
        parts << QStringLiteral("%1='%2'").arg(column, QString(value).replace(u'\'', QLatin1String("''")));
    if (!parts.isEmpty())
        text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return text;
}

// The columns and values DuplicateRowMessage wrote; empty for any other text.
inline KeyValues DuplicateRowKey(const QString& message)
{
    KeyValues key;
    const qsizetype start = message.indexOf(QStringLiteral("的记录: "));
    if (!message.startsWith(QStringLiteral("数据表")) || start < 0)
        return key;
    qsizetype i = start + 5;
    while (i < message.size()) {
        const qsizetype eq = message.indexOf(QStringLiteral("='"), i);
        if (eq < 0)
            return {};
        const QString column = message.mid(i, eq - i);
        QString value;
        qsizetype j = eq + 2;
        for (; j < message.size(); ++j) {
            if (message[j] != u'\'')
                value += message[j];
            else if (j + 1 < message.size() && message[j + 1] == u'\'')
                value += message[++j];
            else
                break;
        }
        if (j >= message.size())
            return {};
        key.append({column, value});
        i = j + 1;
        if (message.mid(i, 2) == QLatin1String(", "))
            i += 2;
        else if (i < message.size())
            return {};
    }
    return key;
}

} // namespace protocol
