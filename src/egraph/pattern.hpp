// Patterns: terms of a language with variables, read from text, matched by
// backtracking over the nodes of classes and instantiated into an e-graph.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/id.hpp"
#include "egraph/language.hpp"
#include "egraph/sexpr.hpp"
#include "egraph/subst.hpp"
#include "egraph/symbol.hpp"

namespace quennic::egraph {

template <Language L>
class Pattern {
 public:
  // PatternError for a text that does not parse, a word that the language
  // does not read with its children, or a variable with children.
  static Pattern parse(std::string_view text) {
    Pattern p;
    p.text_ = std::string(text);
    p.flatten(parse_sexpr(text));
    return p;
  }

  const std::string& text() const { return text_; }
  // The variables in the order of their first occurrence.
  const std::vector<Var>& vars() const { return vars_; }
  // How many levels of classes a match reads the nodes of: 0 for a
  // variable, 1 for a leaf or a node over variables, one more per level of
  // nested nodes.
  std::size_t depth() const { return depths_.back(); }
  // The operator of the root node; nothing when the pattern is a variable.
  std::optional<std::uint32_t> root_op() const {
    const Node& root = nodes_.back();
    if (!root.op) return std::nullopt;
    return root.op->op_key();
  }

  // Appends the matches rooted at `eclass` to `out` while `out` holds fewer
  // than `limit`. The e-graph must be clean (its classes sorted).
  template <class EG>
  void search_eclass(const EG& eg, Id eclass, std::size_t limit, std::vector<Match>& out) const {
    Scratch scratch;
    search_eclass(eg, eclass, limit, out, scratch);
  }
  // The work list of a search, kept between the searches of many classes.
  using Scratch = std::vector<std::pair<std::uint32_t, Id>>;
  template <class EG>
  void search_eclass(const EG& eg, Id eclass, std::size_t limit, std::vector<Match>& out,
                     Scratch& todo) const {
    Sink sink{&out, out.size(), limit, 0, false, true};
    Subst subst(vars_);
    todo.assign(1, {static_cast<std::uint32_t>(nodes_.size() - 1), eclass});
    match(eg, eclass, todo, subst, sink);
  }
  // Counts the matches rooted at `eclass`, stopping at `limit`, and appends
  // those that read something changed after epoch `since`: a node born (at
  // the root) or joined (below it) later, or with `bound` a matched or bound
  // class stamped later. Gives the count.
  template <class EG>
  std::size_t search_eclass_since(const EG& eg, Id eclass, std::size_t limit, std::uint32_t since,
                                  bool bound, std::vector<Match>& out, Scratch& todo) const {
    Sink sink{&out, 0, limit, since, bound, false};
    Subst subst(vars_);
    todo.assign(1, {static_cast<std::uint32_t>(nodes_.size() - 1), eclass});
    match(eg, eclass, todo, subst, sink);
    return sink.count;
  }

  // Appends the matches in every class, by ascending class id, while `out`
  // holds fewer than `limit`.
  template <class EG>
  void search(const EG& eg, std::size_t limit, std::vector<Match>& out) const {
    Scratch todo;
    auto visit = [&](const std::vector<Id>& classes) {
      for (Id c : classes) {
        if (out.size() >= limit) break;
        search_eclass(eg, c, limit, out, todo);
      }
    };
    if (auto op = root_op()) {
      visit(eg.classes_with_op(*op));
    } else {
      visit(eg.class_ids());
    }
  }

  // Adds the pattern's nodes under `subst` and gives the root's class.
  template <class EG>
  Id instantiate(EG& eg, const Subst& subst) const {
    // The ids of the pattern's nodes, on the stack for the usual small
    // pattern.
    constexpr std::size_t kInline = 24;
    std::array<Id, kInline> small;
    std::vector<Id> large;
    Id* ids = small.data();
    if (nodes_.size() > kInline) {
      large.resize(nodes_.size());
      ids = large.data();
    }
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
      const Node& n = nodes_[k];
      if (!n.op) {
        ids[k] = subst[vars_[n.var]];
        continue;
      }
      L node = *n.op;
      for (Id& c : node.children_mut()) c = ids[c];
      ids[k] = eg.add(std::move(node));
    }
    return ids[nodes_.size() - 1];
  }

 private:
  // A variable (no `op`, `var` its index in `vars_`) or a language node whose
  // children are indices of earlier entries; the root is last.
  struct Node {
    std::optional<L> op;
    std::uint32_t var = 0;
  };

  std::uint32_t flatten(const SExpr& e) {
    if (Var::is_var_text(e.word)) {
      if (!e.children.empty()) {
        throw PatternError("pattern variable " + e.word + " with children in \"" + text_ + "\"");
      }
      Var v = Var::parse(e.word);
      auto it = std::find(vars_.begin(), vars_.end(), v);
      std::uint32_t index = static_cast<std::uint32_t>(it - vars_.begin());
      if (it == vars_.end()) vars_.push_back(v);
      if (vars_.size() > Subst::kCapacity) throw PatternError("too many variables in " + text_);
      nodes_.push_back({std::nullopt, index});
      depths_.push_back(0);
      return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    std::vector<Id> children;
    children.reserve(e.children.size());
    std::size_t depth = 1;
    for (const SExpr& c : e.children) {
      children.push_back(flatten(c));
      depth = std::max(depth, depths_[children.back()] + 1);
    }
    std::vector<Id> shown = children;
    std::optional<L> node = L::from_op(e.word, std::move(children));
    if (!node) {
      std::string list;
      for (Id c : shown) list += (list.empty() ? "" : ", ") + std::to_string(c);
      throw PatternError("cannot read \"" + e.word + "\" with children [" + list + "] in \"" +
                         text_ + "\"");
    }
    nodes_.push_back({std::move(node), 0});
    depths_.push_back(depth);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // Where complete matches go: all of them are counted up to `limit`; those
  // that read something changed after `since` are kept.
  struct Sink {
    std::vector<Match>* out;
    std::size_t count;
    std::size_t limit;
    std::uint32_t since;
    bool bound;  // also compare the stamps of the matched and bound classes
    bool all;    // keep every match
  };

  template <class EG>
  bool fresh(const EG& eg, Id root, const Subst& subst, std::uint32_t newest,
             const Sink& sink) const {
    if (sink.all || newest > sink.since) return true;
    if (!sink.bound) return false;
    if (eg.stamp(eg.find(root)) > sink.since) return true;
    for (std::size_t k = 0; k < subst.size(); ++k) {
      if (eg.stamp(eg.find(subst.slot(k))) > sink.since) return true;
    }
    return false;
  }

  // `newest`: the latest change among the nodes the match has read so far.
  template <class EG>
  void match(const EG& eg, Id root, std::vector<std::pair<std::uint32_t, Id>>& todo, Subst& subst,
             Sink& sink, std::uint32_t newest = 0) const {
    if (sink.count >= sink.limit) return;
    if (todo.empty()) {
      ++sink.count;
      if (fresh(eg, root, subst, newest, sink)) sink.out->push_back({root, subst, newest});
      return;
    }
    const auto [index, id] = todo.back();
    todo.pop_back();
    const Node& pn = nodes_[index];
    if (!pn.op) {
      const Id c = eg.find(id);
      const Id bound = subst.slot(pn.var);
      if (bound == kNoId) {
        subst.set_slot(pn.var, c);
        match(eg, root, todo, subst, sink, newest);
        subst.set_slot(pn.var, kNoId);
      } else if (eg.find(bound) == c) {
        match(eg, root, todo, subst, sink, newest);
      }
    } else {
      const L& want = *pn.op;
      const auto& cls = eg[id];
      const auto& nodes = cls.nodes;
      // At the root a node's form counts: a node that came with a class the
      // root absorbed matched there before. Below it, the node must also
      // have been in this class.
      const auto& since = index + 1 == nodes_.size() ? cls.born : cls.joined;
      const std::uint32_t op = want.op_key();
      const auto pc = want.children();
      auto first = std::lower_bound(nodes.begin(), nodes.end(), op,
                                    [](const L& n, std::uint32_t k) { return n.op_key() < k; });
      for (auto it = first; it != nodes.end() && it->op_key() == op; ++it) {
        if (!want.matches(*it)) continue;
        // Variable children are bound here; node children are matched next.
        const auto ec = it->children();
        std::array<std::uint32_t, Subst::kCapacity> bound_here;
        std::size_t bound = 0, pushed = 0;
        bool fits = true;
        for (std::size_t k = pc.size(); k-- > 0;) {
          const Node& child = nodes_[pc[k]];
          if (child.op) {
            todo.emplace_back(pc[k], ec[k]);
            ++pushed;
            continue;
          }
          const Id cc = eg.find(ec[k]);
          const Id prior = subst.slot(child.var);
          if (prior == kNoId) {
            subst.set_slot(child.var, cc);
            bound_here[bound++] = child.var;
          } else if (eg.find(prior) != cc) {
            fits = false;
            break;
          }
        }
        if (fits) {
          const std::uint32_t read = since[static_cast<std::size_t>(it - nodes.begin())];
          match(eg, root, todo, subst, sink, std::max(newest, read));
        }
        todo.resize(todo.size() - pushed);
        while (bound > 0) subst.set_slot(bound_here[--bound], kNoId);
        if (sink.count >= sink.limit) break;
      }
    }
    todo.emplace_back(index, id);
  }

  std::vector<Node> nodes_;
  std::vector<std::size_t> depths_;  // per node
  std::vector<Var> vars_;
  std::string text_;
};

}  // namespace quennic::egraph
