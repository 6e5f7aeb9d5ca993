// The scene-document entries of a class, derived from its property table
// (fw::ClassInfo::Table, platform/core/Persistent.h): each row with a
// document key writes its value through the exchange's keyed writers and
// reads it back, the row's flags saying where a class differs from the rule.
//
// A class's entries follow its rows' ranks (DocAt, DocFirst) and then their
// order, and when reading, those marked ReadsLast come last.
// Levels: a class's own entries follow the inherited ones, when writing and
// when reading, unless the class writes (or reads) its own first. The walk
// goes from the object's class up to Base, whose place in the order AtBase
// takes (a component's "name").
//
// One entry, by the row's kind:
//   Single, Double  the general number format against the default (an integer
//                   default with IntegerDefault, compared exactly)
//   Integer         decimal against the integer default
//   Boolean         "true"/"false" against the default
//   Enum            the value's name; left out at ordinal 0 with NoDefaultValues
//   Set             the members' names joined by ","; read from empty
//   Color           eight hexadecimal digits against the default's
//   String          the text against the empty text
// Reading takes the current value as the default (the writer's default with
// ReadsWriterDefault) and stores through the setter (the field with
// ReadsField); rows marked WriteOnly are read by the class itself.
#pragma once
#include <functional>

#include "platform/core/Persistent.h"

class TOrvExchange;

void OrvWriteTable(TOrvExchange& Exchange, const fw::Persistent& Object, const fw::ClassInfo& Base,
                   const std::function<void()>& AtBase);
void OrvReadTable(TOrvExchange& Exchange, fw::Persistent& Object, const fw::ClassInfo& Base,
                  const std::function<void()>& AtBase);
