#pragma once
// What the users-and-rights hubs hand the page a link opens; a later click overwrites only the
// fields its link sets.
#include <QString>

struct TUserData {
    QString Caption;        // the page's caption, after the function's
    QString AppId;          // the application whose functions the function-rights page edits
    bool IsStudent = false; // the web-account page: students' (true) or parents' accounts
    bool IsSchool = false;  // the function-rights page: a school's groups and users, or the bureau's
};
