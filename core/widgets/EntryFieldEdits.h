#pragma once
// The record edits of fields that take only some characters (protocol/EntryFields.h): their key
// sets and lengths, and the check a page runs on the record before it saves.
#include "protocol/EntryFields.h"

#include <QString>

#include <span>

class QWidget;
class TCcDBEdit;

// Gives each edit under root bound to one of the fields its key set and, where the field names
// one, its length.
void SetEntryKinds(QWidget* root, std::span<const protocol::EntryField> fields);
// The first edit under root whose field's value breaks its entry, with the refusal naming it;
// nullptr when all pass. The value is the field's, not the text shown.
TCcDBEdit* BadEntryEdit(QWidget* root, std::span<const protocol::EntryField> fields, QString& message);
