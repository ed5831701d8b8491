// The block lists of rules and elements, instantiated once here; the parse
// table's list is instantiated in grammar/parse_table.cpp, beside the scans
// of loadMtab and lookupMTab, whose steps the compiler can then inline. The
// export attribute comes from the extern template declarations in
// synlib/list.h.
#include "containers/list_impl.h"
#include "synlib/rule.h"

template class List<PruleRHSymbol, 5>;
template class List<ProdRule, 5>;
