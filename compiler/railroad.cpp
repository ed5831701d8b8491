/*
 * Draws a grammar in two forms: an HTML page of SVG railroad diagrams and a Graphviz graph. Both
 * writers view the rules as EBNF, collect the conflicts by non-terminal with markCells, and give
 * each non-terminal that is not a helper a drawing of its own. For the page, ShapeBuilder turns a
 * production into a tree of Shapes, measure computes sizes from the leaves up, and Painter places
 * the pieces from the root down, relying on those sizes. DotWriter needs no layout: it writes
 * nodes and edges while it walks the production.
 */
#include "railroad.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "diagnostics.h"
#include "ebnf.h"

namespace synlib {

namespace {

// Layout, in pixels.
constexpr double kCharWidth = 8;       // of the 13px monospace text in the boxes
constexpr double kBoxHalf = 12;        // half a box's height
constexpr double kBoxPadding = 10;     // left and right of a box's text
constexpr double kGap = 16;            // the line between two elements
constexpr double kArc = 8;             // the radius of a branch's curves
constexpr double kRowGap = 10;         // between the rows of a choice
constexpr double kExpansionLine = 14;  // an @name under its box
constexpr double kMargin = 10;

// One pass over the input, so the ampersand of an inserted entity is not escaped again. The result
// fits element text and attributes in double quotes; single quotes pass through unchanged.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// %g drops trailing zeros, so 24.0 becomes "24" and 12.5 stays "12.5"; it keeps six significant
// digits.
std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The marks of each construct: the ambiguous cells that lie in it.
using Marks = std::map<int, std::vector<std::string>>;

// The key is the non-terminal of the cell, which may be a helper; this is how a mark later finds
// the option, repetition or group it belongs to. Several cells of one non-terminal keep their
// order in `cells`.
Marks markCells(const Grammar& g, const EbnfView& view, const std::vector<MarkedCell>& cells) {
  Marks marks;
  for (const MarkedCell& c : cells) {
    std::string text = "LL(1) conflict";
    if (!c.kind.empty()) text += " (" + c.kind + ")";
    text += " on " + displayName(g, c.terminal) + " in " + view.describe(c.nonTerminal);
    marks[c.nonTerminal].push_back(text);
  }
  return marks;
}

std::string joinMarks(const std::vector<std::string>& marks) {
  std::string out;
  for (const std::string& m : marks) out += (out.empty() ? "" : "; ") + m;
  return out;
}

// A piece of a railroad diagram, measured once.
struct Shape {
  // A default Shape is a skip of zero size, which serves as an empty alternative or as the way
  // around an option.
  enum Kind { kTerminal, kNonTerminal, kSequence, kChoice, kLoop, kSkip, kLabel } kind = kSkip;
  std::string text;       // a box's text, a label's text
  std::string expansion;  // a box's @name
  std::string conflict;   // what is ambiguous here, "" for nothing
  // The elements of a sequence from left to right, the rows of a choice from top to bottom, or the
  // single body of a loop.
  std::vector<Shape> items;
  // `up` and `down` are the extents above and below the line on which the shape is entered and
  // left; both ends lie at the same height.
  double width = 0, up = 0, down = 0;
  std::vector<double> rows;  // kChoice: each row's line below the first
};

// Children come first, since a parent's size derives from theirs. Sequence widths and choice rows
// are added to what is there, so a tree may be measured once only.
void measure(Shape& s) {
  for (Shape& item : s.items) measure(item);
  switch (s.kind) {
    case Shape::kTerminal:
    case Shape::kNonTerminal:
      // Three characters need 8 * 3 + 2 * 10 = 44 pixels; the floor is 28. The length is counted
      // in bytes.
      s.width = std::max(2 * kBoxHalf + 4, kCharWidth * s.text.size() + 2 * kBoxPadding);
      // The @name may be wider than the box text: "onNumber" needs 7 * 8 + 8 = 64 and would widen
      // a 44 pixel box.
      s.width = std::max(s.width, 7.0 * s.expansion.size() + 8);
      s.up = kBoxHalf;
      s.down = kBoxHalf + (s.expansion.empty() ? 0 : kExpansionLine);
      break;
    case Shape::kLabel:
      // The text of a label stands above its line, so it takes room in `up` and none in `down`.
      s.width = 7.0 * s.text.size() + 8;
      s.up = kExpansionLine;
      break;
    case Shape::kSkip:
      break;
    case Shape::kSequence:
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        // The gap comes before each item but the first: boxes of 44 and 28 make 44 + 16 + 28 = 88.
        s.width += s.items[i].width + (i ? kGap : 0);
        s.up = std::max(s.up, s.items[i].up);
        s.down = std::max(s.down, s.items[i].down);
      }
      break;
    case Shape::kChoice: {
      double widest = 0, below = 0;
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        const Shape& item = s.items[i];
        widest = std::max(widest, item.width);
        // Each lower row clears the row above it, and its own height or two curve radii, whichever
        // is more; paint needs the two radii to bend down and then into the row. A plain box under
        // a skip lies at 0 + 10 + max(12, 16) = 26.
        if (i > 0) below += s.items[i - 1].down + kRowGap + std::max(item.up, 2 * kArc);
        s.rows.push_back(below);
      }
      // Two radii on each side hold the curves that leave and rejoin the main line.
      s.width = widest + 4 * kArc;
      // The first row lies on the main line and the others hang below it, so the first alone
      // decides `up`. front() and back() need at least one item; ShapeBuilder gives a choice two
      // or more.
      s.up = s.items.front().up;
      s.down = below + s.items.back().down;
      break;
    }
    case Shape::kLoop:
      s.width = s.items[0].width + 4 * kArc;
      s.up = s.items[0].up;
      // The way back runs kRowGap below the body; the extra kArc leaves room for the lower half of
      // its arrowhead. Around a plain box this makes 12 + 10 + 8 = 30.
      s.down = s.items[0].down + kRowGap + kArc;
      break;
  }
}

class Painter {
 public:
  // The elements in drawing order; later ones cover earlier ones. writeDiagramPage takes a new
  // Painter for each production.
  std::string svg;

  void line(double x1, double y1, double x2, double y2) {
    // Padding can come out as zero, as beside the widest row of a choice, and then nothing is
    // written.
    if (x1 == x2 && y1 == y2) return;
    svg += "<path class=\"line\" d=\"M" + number(x1) + " " + number(y1) + " L" + number(x2) + " " +
           number(y2) + "\"/>";
  }
  void path(const std::string& d) { svg += "<path class=\"line\" d=\"" + d + "\"/>"; }

  // Draws a measured shape whose main line starts at (x, y); it ends at (x + s.width, y), which is
  // where the parent continues.
  void paint(const Shape& s, double x, double y) {
    switch (s.kind) {
      case Shape::kTerminal:
      case Shape::kNonTerminal: {
        bool terminal = s.kind == Shape::kTerminal;
        // The target is the id that writeDiagramPage gives to the section of that production, made
        // from the same escaped name.
        if (!terminal) svg += "<a href=\"#" + escape(s.text) + "\">";
        // A corner radius of half the height gives terminals round ends; non-terminals stay nearly
        // square.
        svg += "<rect class=\"" + std::string(terminal ? "terminal" : "nonterminal") + "\" x=\"" +
               number(x) + "\" y=\"" + number(y - kBoxHalf) + "\" width=\"" + number(s.width) +
               "\" height=\"" + number(2 * kBoxHalf) + "\" rx=\"" +
               number(terminal ? kBoxHalf : 3) + "\"/>";
        svg += "<text x=\"" + number(x + s.width / 2) + "\" y=\"" + number(y + 4) +
               "\" text-anchor=\"middle\">" + escape(s.text) + "</text>";
        if (!terminal) svg += "</a>";
        // The baseline of the @name lies 12 + 11 = 23 below the line, within the 26 that measure
        // reserved.
        if (!s.expansion.empty())
          svg += "<text class=\"expansion\" x=\"" + number(x + s.width / 2) + "\" y=\"" +
                 number(y + kBoxHalf + 11) + "\" text-anchor=\"middle\">@" + escape(s.expansion) +
                 "</text>";
        break;
      }
      case Shape::kLabel:
        line(x, y, x + s.width, y);
        svg += "<text class=\"expansion\" x=\"" + number(x + 4) + "\" y=\"" + number(y - 4) +
               "\">@" + escape(s.text) + "</text>";
        break;
      case Shape::kSkip:
        break;
      case Shape::kSequence: {
        double at = x;
        for (std::size_t i = 0; i < s.items.size(); ++i) {
          if (i > 0) {
            line(at, y, at + kGap, y);
            at += kGap;
          }
          paint(s.items[i], at, y);
          at += s.items[i].width;
        }
        break;
      }
      case Shape::kChoice: {
        const double a = kArc, right = x + s.width;
        for (std::size_t i = 0; i < s.items.size(); ++i) {
          const Shape& item = s.items[i];
          double row = y + s.rows[i];
          if (i == 0) {
            line(x, y, x + 2 * a, y);
          } else {
            // Down from the main line at x, along x + a, and into the row at x + 2a. The straight
            // part between the curves has no negative length because measure puts rows at least 2a
            // apart.
            path("M" + number(x) + " " + number(y) + " Q" + number(x + a) + " " + number(y) + " " +
                 number(x + a) + " " + number(y + a) + " L" + number(x + a) + " " +
                 number(row - a) + " Q" + number(x + a) + " " + number(row) + " " +
                 number(x + 2 * a) + " " + number(row));
          }
          paint(item, x + 2 * a, row);
          // Narrower items are extended to the width of the widest, so that the rows rejoin at the
          // same x.
          line(x + 2 * a + item.width, row, right - 2 * a, row);
          if (i == 0) {
            line(right - 2 * a, y, right, y);
          } else {
            path("M" + number(right - 2 * a) + " " + number(row) + " Q" + number(right - a) + " " +
                 number(row) + " " + number(right - a) + " " + number(row - a) + " L" +
                 number(right - a) + " " + number(y + a) + " Q" + number(right - a) + " " +
                 number(y) + " " + number(right) + " " + number(y));
          }
        }
        break;
      }
      // The body lies on the main line and is passed at least once; passing it zero times is the
      // skip row that ShapeBuilder puts around the loop.
      case Shape::kLoop: {
        const double a = kArc, right = x + s.width;
        const Shape& body = s.items[0];
        line(x, y, x + 2 * a, y);
        paint(body, x + 2 * a, y);
        line(x + 2 * a + body.width, y, right, y);
        // This height must agree with the `down` that measure computes for a loop, which is kArc
        // more.
        double back = y + body.down + kRowGap;
        // Leaves the line right of the body, runs back beneath it and rises to rejoin the line at
        // the body's left edge.
        path("M" + number(right - 2 * a) + " " + number(y) + " Q" + number(right - a) + " " +
             number(y) + " " + number(right - a) + " " + number(y + a) + " L" + number(right - a) +
             " " + number(back - a) + " Q" + number(right - a) + " " + number(back) + " " +
             number(right - 2 * a) + " " + number(back) + " L" + number(x + 2 * a) + " " +
             number(back) + " Q" + number(x + a) + " " + number(back) + " " + number(x + a) + " " +
             number(back - a) + " L" + number(x + a) + " " + number(y + a) + " Q" + number(x + a) +
             " " + number(y) + " " + number(x + 2 * a) + " " + number(y));
        // An arrowhead on the way back, pointing left.
        double mid = x + s.width / 2;
        svg += "<path class=\"arrow\" d=\"M" + number(mid - 4) + " " + number(back) + " L" +
               number(mid + 4) + " " + number(back - 4) + " L" + number(mid + 4) + " " +
               number(back + 4) + " Z\"/>";
        break;
      }
    }
    // Painted last, so the frame lies over the whole shape, 4 pixels outside it on each side. The
    // title element is what browsers show as a tooltip.
    if (!s.conflict.empty())
      svg += "<g class=\"conflict\"><title>" + escape(s.conflict) + "</title><rect x=\"" +
             number(x - 4) + "\" y=\"" + number(y - s.up - 4) + "\" width=\"" +
             number(s.width + 8) + "\" height=\"" + number(s.up + s.down + 8) + "\"/></g>";
  }
};

// Turns EBNF nodes into unmeasured Shapes. It holds references, so the grammar and the marks must
// outlive it.
class ShapeBuilder {
 public:
  ShapeBuilder(const Grammar& g, const Marks& marks) : g(g), marks(marks) {}

  Shape build(const EbnfNode& node) const {
    Shape s;
    switch (node.kind) {
      case EbnfNode::kSymbol:
        s.kind = isTerminalNumber(node.symbol) ? Shape::kTerminal : Shape::kNonTerminal;
        s.text = s.kind == Shape::kTerminal ? notationName(g, node.symbol) : g.at(node.symbol).name;
        s.expansion = node.expansion;
        return s;
      case EbnfNode::kSequence:
        // An empty sequence stays the default skip, and a sequence of one item is that item,
        // without a wrapper.
        if (node.items.empty()) return s;  // a skip
        if (node.items.size() == 1) return build(node.items[0]);
        s.kind = Shape::kSequence;
        for (const EbnfNode& item : node.items) s.items.push_back(build(item));
        return s;
      default:
        break;
    }
    Shape body;  // a skip when there is no alternative (a non-terminal without rules)
    // A single alternative needs no branching and stands for itself.
    if (node.items.size() == 1) {
      body = build(node.items[0]);
    } else if (node.items.size() > 1) {
      body.kind = Shape::kChoice;
      for (const EbnfNode& item : node.items) body.items.push_back(build(item));
    }
    if (node.kind == EbnfNode::kChoice) {
      s = std::move(body);
    } else {
      // An option becomes a choice of a skip and the body, a repetition a choice of a skip and a
      // loop. For `[ num ]` with a 44 pixel box, measure gives a width of 44 + 32 = 76 and a
      // `down` of 26 + 12 = 38.
      s.kind = Shape::kChoice;
      s.items.emplace_back();  // the way around
      if (node.kind == EbnfNode::kRepeat) {
        Shape loop;
        loop.kind = Shape::kLoop;
        loop.items.push_back(std::move(body));
        s.items.push_back(std::move(loop));
      } else {
        s.items.push_back(std::move(body));
      }
    }
    // A conflict of a helper non-terminal is shown on the construct it stands for; a helper of 0
    // means that there is none.
    auto mark = marks.find(node.helper);
    if (node.helper != 0 && mark != marks.end()) s.conflict = joinMarks(mark->second);
    // The @name of a group, option or repetition follows it as a label. The conflict was set on
    // `s` before the wrapping, so its frame encloses the construct and not the label.
    if (!node.expansion.empty()) {
      Shape sequence;
      sequence.kind = Shape::kSequence;
      sequence.items.push_back(std::move(s));
      Shape label;
      label.kind = Shape::kLabel;
      label.text = node.expansion;
      sequence.items.push_back(std::move(label));
      return sequence;
    }
    return s;
  }

 private:
  const Grammar& g;
  const Marks& marks;
};

}  // namespace

void writeDiagramPage(const Grammar& g, const std::vector<MarkedCell>& conflicts,
                      const std::string& title, std::ostream& out) {
  EbnfView view(g);
  Marks marks = markCells(g, view, conflicts);
  std::vector<int> productions;
  // Helpers get no section: they appear inside the production that owns them.
  for (int n : g.nonTerminals())
    if (view.kindOf(n) == HelperKind::kNone) productions.push_back(n);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
      << escape(title) << "</title>\n<style>\n"
      << "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
      << "section.production { margin-bottom: 2em; }\n"
      << "h2 { font-size: 1.1em; margin: 0.2em 0; }\n"
      << "svg.railroad { display: block; }\n"
      << "svg .line { fill: none; stroke: #333; stroke-width: 2; }\n"
      << "svg .arrow { fill: #333; }\n"
      << "svg rect.terminal { fill: #dff0d8; stroke: #333; stroke-width: 1.5; }\n"
      << "svg rect.nonterminal { fill: #dbe6f6; stroke: #333; stroke-width: 1.5; }\n"
      << "svg text { font-family: monospace; font-size: 13px; }\n"
      << "svg text.expansion { font-size: 11px; fill: #666; font-style: italic; }\n"
      << "svg .conflict rect { fill: rgba(220, 0, 0, 0.08); stroke: #d00; stroke-width: 2;"
         " stroke-dasharray: 6 3; }\n"
      << "pre.ebnf { margin: 0.3em 0; color: #444; }\n"
      << "ul.conflicts { color: #b00; margin: 0.3em 0; }\n"
      << "</style>\n</head>\n<body>\n<h1>" << escape(title) << "</h1>\n<p class=\"summary\">"
      << productions.size() << " productions, " << conflicts.size() << " LL(1) conflict"
      << (conflicts.size() == 1 ? "" : "s") << "</p>\n";
  ShapeBuilder builder(g, marks);
  for (int n : productions) {
    EbnfNode production = view.production(n);
    Shape shape = builder.build(production);
    std::vector<std::string> here;
    // Collects the marks of all symbols that this production owns, by ascending symbol number, for
    // the list under the diagram.
    for (const auto& [symbol, texts] : marks)
      if (view.ownerOf(symbol) == n) here.insert(here.end(), texts.begin(), texts.end());
    // Marks of the production itself frame the whole shape; those of helpers were placed by the
    // builder.
    auto own = marks.find(n);
    if (own != marks.end()) shape.conflict = joinMarks(own->second);
    // Measuring waits until the tree is complete, and comes before the sizes below are read.
    measure(shape);
    // A start and an end bar around the production's own line.
    const double lead = 2 * kMargin;
    // A single box of 44 gives a width of 44 + 40 + 20 = 104.
    double width = shape.width + 2 * lead + 2 * kMargin;
    // The extra 8 leaves 4 above and 4 below for a conflict frame. Even an empty production is 28
    // high, with y at 14, enough for the end bars from 6 to 22.
    double height = shape.up + shape.down + 2 * kMargin + 8;
    double y = kMargin + 4 + shape.up;
    Painter painter;
    painter.line(kMargin, y - 8, kMargin, y + 8);
    painter.line(kMargin, y, kMargin + lead, y);
    painter.paint(shape, kMargin + lead, y);
    double end = kMargin + lead + shape.width;
    painter.line(end, y, end + lead, y);
    painter.line(end + lead, y - 8, end + lead, y + 8);
    const std::string& name = g.at(n).name;
    out << "<section class=\"production\" id=\"" << escape(name) << "\">\n<h2>" << escape(name)
        << "</h2>\n<svg class=\"railroad\" xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << number(width) << "\" height=\"" << number(height) << "\" viewBox=\"0 0 " << number(width)
        << " " << number(height) << "\">" << painter.svg << "</svg>\n"
        << "<pre class=\"ebnf\">" << escape(name + " = " + view.text(production) + " .")
        << "</pre>\n";
    if (!here.empty()) {
      out << "<ul class=\"conflicts\">\n";
      for (const std::string& text : here) out << "<li>" << escape(text) << "</li>\n";
      out << "</ul>\n";
    }
    out << "</section>\n";
  }
  out << "</body>\n</html>\n";
}

namespace {

// Writes Graphviz statements straight to `out` during the walk. One writer serves the whole graph,
// so its counter keeps the ids e1, e2, ... distinct across productions.
class DotWriter {
 public:
  DotWriter(const Grammar& g, const Marks& marks, std::ostream& out)
      : g(g), marks(marks), out(out) {}

  // Writes `node` after the graph node `from`; answers the node it ends in.
  std::string emit(const EbnfNode& node, const std::string& from) {
    switch (node.kind) {
      case EbnfNode::kSymbol: {
        // Each occurrence of a symbol gets a node of its own, so the graph shows the order within
        // a rule and not a shared node for each symbol.
        std::string id = next();
        bool terminal = isTerminalNumber(node.symbol);
        std::string label = terminal ? notationName(g, node.symbol) : g.at(node.symbol).name;
        if (!node.expansion.empty()) label += "\n@" + node.expansion;
        out << "    " << id << " [label=" << quote(label)
            << (terminal ? ", shape=ellipse" : ", shape=box") << "];\n";
        edge(from, id, "");
        return id;
      }
      case EbnfNode::kSequence: {
        // Each item hangs on the end of the one before it. An empty sequence writes nothing and
        // answers `from`.
        std::string at = from;
        for (const EbnfNode& item : node.items) at = emit(item, at);
        return at;
      }
      default:
        break;
    }
    // One alternative without an @name needs no fork, so its nodes join the surrounding chain
    // directly.
    if (node.kind == EbnfNode::kChoice && node.items.size() == 1 && node.expansion.empty())
      return emit(node.items[0], from);
    // All alternatives leave from `split` and meet in `join`; the join carries the @name and is
    // the node the caller continues from.
    std::string split = next(), join = next();
    auto mark = marks.find(node.helper);
    bool marked = node.helper != 0 && mark != marks.end();
    out << "    " << split << " [shape=point, width=0.08"
        << (marked ? ", color=red, xlabel=" + quote(joinMarks(mark->second)) + ", fontcolor=red"
                   : "")
        << "];\n";
    out << "    " << join << " [shape=point, width=0.08";
    if (!node.expansion.empty()) out << ", xlabel=" << quote("@" + node.expansion);
    out << "];\n";
    edge(from, split, "");
    // emit runs before edge, so the nodes of an alternative are written before its closing edge.
    // An empty alternative answers `split`, which yields a plain edge from split to join.
    for (const EbnfNode& alternative : node.items) edge(emit(alternative, split), join, "");
    if (node.kind == EbnfNode::kOption) edge(split, join, "style=dashed, label=\"optional\"");
    if (node.kind == EbnfNode::kRepeat) {
      edge(split, join, "style=dashed, label=\"none\"");
      // constraint=false keeps this backward edge out of the ranking, so the join stays to the
      // right of the split.
      edge(join, split, "style=dashed, label=\"again\", constraint=false");
    }
    return join;
  }

  std::string next() { return "e" + std::to_string(++count); }
  void edge(const std::string& from, const std::string& to, const std::string& attributes) {
    if (from == to) return;
    out << "    " << from << " -> " << to;
    if (!attributes.empty()) out << " [" << attributes << "]";
    out << ";\n";
  }

 private:
  const Grammar& g;
  const Marks& marks;
  std::ostream& out;
  int count = 0;
};

}  // namespace

void writeStructureDot(const Grammar& g, const std::vector<MarkedCell>& conflicts,
                       std::ostream& out) {
  EbnfView view(g);
  Marks marks = markCells(g, view, conflicts);
  out << "digraph grammar {\n  rankdir=LR;\n  node [fontname=\"Helvetica\"];\n"
      << "  edge [arrowsize=0.6];\n";
  DotWriter writer(g, marks, out);
  for (int n : g.nonTerminals()) {
    // A helper is drawn where emit meets its construct, within the cluster of its production.
    if (view.kindOf(n) != HelperKind::kNone) continue;
    const std::string& name = g.at(n).name;
    // Non-terminal 400 gets the nodes p400 and p400_end; the prefix keeps them apart from the
    // writer's e1, e2, ...
    std::string start = "p" + std::to_string(n), end = start + "_end";
    // Graphviz draws a frame and label around a subgraph because its name begins with "cluster".
    out << "  subgraph cluster_" << n << " {\n    label=" << quote(name) << ";\n";
    auto own = marks.find(n);
    out << "    " << start << " [label=" << quote(name) << ", shape=box, style=bold";
    if (own != marks.end())
      out << ", color=red, fontcolor=red, xlabel=" << quote(joinMarks(own->second));
    out << "];\n    " << end << " [shape=doublecircle, width=0.1, label=\"\"];\n";
    // The inner call writes the whole body and answers its last node, which is then tied to the
    // end node. A body without nodes gives an edge from start to end.
    writer.edge(writer.emit(view.production(n), start), end, "");
    out << "  }\n";
  }
  out << "}\n";
}

}  // namespace synlib
