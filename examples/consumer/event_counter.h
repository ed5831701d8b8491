// A streaming consumer that counts what a parse hands it: the openings of
// non-terminals, the tokens and the closings (synlib::ParseEvents). The
// parser library's benchmarks count with it too.
#ifndef SYNLIB_CONSUMER_EVENT_COUNTER_H
#define SYNLIB_CONSUMER_EVENT_COUNTER_H

#include <synlib/parser.h>

#include <cstddef>

struct EventCounter : synlib::ParseEvents {
  bool enter(int, const synlib::Span&) override {
    ++enters;
    return true;
  }
  bool token(int, const synlib::Span&) override {
    ++tokens;
    return true;
  }
  bool leave(int, const synlib::Span&) override {
    ++leaves;
    return true;
  }
  std::size_t events() const { return enters + tokens + leaves; }

  std::size_t enters = 0, tokens = 0, leaves = 0;
};

#endif
