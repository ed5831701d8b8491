// The JSON benchmark grammar (parse_setup's) compiled and loaded through
// the public interfaces of the compiler and parser libraries, for the
// benchmarks of those interfaces.
#ifndef SYNLIB_BENCH_PUBLIC_JSON_H
#define SYNLIB_BENCH_PUBLIC_JSON_H

#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "parse_setup.h"

namespace bench {

// The loaded grammar, or null with `*error`.
inline std::shared_ptr<const synlib::Parser> loadPublicJson(std::string* error) {
  std::ifstream in(jsonLanguage().grammar, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto compiled = synlib::CompiledGrammar::compile(text);
  std::string image, tokens;
  if (compiled == nullptr || !compiled->getBytes(&image, &tokens, error)) {
    *error = "the grammar does not compile: " + *error;
    return nullptr;
  }
  return synlib::Parser::loadBytes(image.data(), image.size(), tokens, error);
}

}  // namespace bench

#endif
