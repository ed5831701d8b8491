// The three block lists synlib exports, instantiated once here. The export
// attribute comes from the extern template declarations in synlib/list.h.
#include "synlib/parse_table.h"
#include "synlib/rule.h"

#include "containers/list_impl.h"

template class List<PruleRHSymbol, 5>;
template class List<ProdRule, 5>;
template class List<MtabPair, 10>;
