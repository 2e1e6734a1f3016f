#pragma once
// What the course setting's selector hands its pages, and the unified-setup settings the pages
// read once per stage for as long as they live.
#include <QHash>
#include <QString>

struct TXxKCData {
    QString Caption; // the manage page's panel caption
    QString Mode;    // "3": the vocational classes of the senior course setting
};

class TUnifiedSetup {
public:
    // Fetches the setting of the stage of a class of grade njm and kind bjlxm, once.
    void Load(const QString& njm, const QString& bjlxm);
    // The setting as fetched: the bureau sets up the stage's first courses.
    bool Holds(const QString& njm, const QString& bjlxm) const;

private:
    QHash<QString, bool> m_values; // by setting key
};
