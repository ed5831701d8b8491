// synlib: a grammar library for table-driven LL(1) parsing. This header is
// the one door to the library; the headers in synlib/ are its rooms.
//
// Conventions: no function throws or prints. Builder functions answer 0 or
// 1; lookups answer null for none; walks answer 1 with an item or 0 at
// their end. Objects live on the library's private heap and are deleted
// through their virtual destructors, whoever deletes them.
#ifndef SYNLIB_H
#define SYNLIB_H

#include <kerna.h>

#include "synlib/builder.h"
#include "synlib/expand.h"
#include "synlib/export.h"
#include "synlib/grammar_file.h"
#include "synlib/keywords.h"
#include "synlib/list.h"
#include "synlib/parse_table.h"
#include "synlib/rule.h"
#include "synlib/symbol.h"
#include "synlib/version.h"

#endif
