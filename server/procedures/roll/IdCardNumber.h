#pragma once
// The server's own check of a student's identity-card number (the "学籍主号"). The server does
// not link the client's rules, yet a record the register accepts must be accepted here and a
// record sent past the register must meet the same rules: one table of number cases runs
// against both checks.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace server::procs {

// Codes as the client's check gives them: -1 passed, 0 empty, 10 not a mainland student (not
// checked); failures 1 length, 2 characters, 4 date, 5 check character, 6 disagrees with the
// sex or the birth date.
struct IdCardVerdict {
    int Code = -1;
    QString Message;
    bool Passed() const { return Code == -1 || Code == 0 || Code == 10; }
};

// sex ("0" male, "1" female) and birth are compared only when given.
IdCardVerdict CheckIdCardNumber(const QString& gatqm, const QString& number, const QString& name,
                                const QString& sex = QString(), const QDate& birth = QDate());

// The record's telephone fields, or only those among columns (a modified row's changed ones);
// AppError on the first that fails. value gives a column's new text.
void RequirePhoneNumbers(const std::function<QString(const QString& column)>& value, const QStringList* columns = nullptr);

// "0" or empty: a mainland student, whose number is an identity-card number unique in the county.
bool IsMainland(const QString& gatqm);

} // namespace server::procs
