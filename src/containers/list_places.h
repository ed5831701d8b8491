// Where an element stands in a block list, and a list's cursor left where
// a walk would leave it, for the grammar loader: it knows where its table
// entries stand and so needn't walk to them. Inline, so nothing of it is
// exported. Internal to synlib.
#ifndef SYNLIB_SRC_CONTAINERS_LIST_PLACES_H
#define SYNLIB_SRC_CONTAINERS_LIST_PLACES_H

#include "synlib/list.h"

class ListPlaces {
 public:
  // The block and slot of one element. Blocks never move while the list
  // holds them, so a place stays valid until the list is cleared.
  struct Place {
    const void* block;
    int slot;
  };

  // The place of the last element of `list`, which must not be empty.
  template <class T, int N>
  static Place getLastPlace(const List<T, N>& list) {
    return {list.tail, static_cast<int>(list.tail->used) - 1};
  }

  // The cursor as a backward walk leaves it once it has delivered the
  // element at `place`: the next back step delivers the element before it,
  // a next step that element again.
  template <class T, int N>
  static void leaveBehind(List<T, N>& list, Place place) {
    using Block = typename List<T, N>::Block;
    list.cursorBlock = static_cast<Block*>(const_cast<void*>(place.block));
    list.cursorIndex = place.slot - 1;
  }

  // The cursor as a walk that ran out leaves it: nowhere.
  template <class T, int N>
  static void leaveNowhere(List<T, N>& list) {
    list.cursorBlock = nullptr;
    list.cursorIndex = 0;
  }
};

#endif
