#include "model/problem/name_index.hpp"

#include <string>
#include <unordered_set>

#include "error/error.hpp"
#include "util/post_order.hpp"

namespace quennic {

namespace {

// Empties a buffer kept from one part to the next. One that a large part
// grew is let go, so that emptying costs what a small part filled.
template <class Map>
void empty(Map& m) {
  if (m.bucket_count() > 64) {
    m = Map();
  } else {
    m.clear();
  }
}

}  // namespace

// The walk of one part at a time. It meets the operand records in the order
// of the tree visitor (model/visitor.hpp): a placeholder or decision variable
// before what it holds, an element after its set; a decision-variable record
// met again is not walked again (the subscripts of a variable share it).
class PartWalk {
 public:
  explicit PartWalk(InterruptPoll* poll) : poll_(poll) {}

  // Starts a part, to be checked against `index` or `uses`; with neither
  // the walk only collects its names.
  void start(const NameIndex* index, FirstUses* uses, Part part) {
    index_ = index;
    uses_ = uses;
    part_ = part;
    met_.clear();
    empty(met_index_);
    empty(elements_);
    duplicated_.clear();
    empty(duplicated_names_);
    empty(checked_);
  }

  // Walks a side; with ElementScope::Term, each term of a plain sum compares
  // its elements among themselves only.
  void walk(const Expression& side, ElementScope scope) {
    if (scope == ElementScope::Term && is_plain(side, CommutativeOpKind::Add)) {
      for (const Expression& term : side.get<CommutativeOp>().terms) {
        empty(elements_);
        walk(term);
      }
      return;
    }
    walk(side);
  }

  void walk(const Expression& side) {
    post_order(
        Item{&side}, [this](const Item& item, auto& push) { expand(item, push); },
        [this](const Item& item) { leave(item); }, stack_);
  }

  void ensure() const {
    if (duplicated_.empty()) return;
    std::string msg = "Duplicated name -- different variables share the same name(s): ";
    bool first = true;
    for (std::string_view name : duplicated_) {
      if (!first) msg += ", ";
      msg += name;
      first = false;
    }
    modeling_error(std::move(msg));
  }

  PartNames take() {
    PartNames names;
    names.reserve(met_.size());
    for (auto& [name, operand] : met_) names.emplace_back(std::string(name), std::move(operand));
    return names;
  }

 private:
  using Item = std::variant<const Expression*, const ConditionalExpr*, const PyPlaceholder*,
                            const PyElement*, const PySubscript*, const Box<DecisionVar>*>;

  template <class Push>
  void expand(const Item& item, Push& push) {
    if (poll_ != nullptr) poll_->step();
    std::visit(Overloaded{
                   [&](const Expression* e) { expand_expr(*e, push); },
                   [&](const ConditionalExpr* c) {
                     c->node().visit(Overloaded{
                         [&](const ComparisonOp& op) {
                           push(Item{&op.left});
                           push(Item{&op.right});
                         },
                         [&](const LogicalOp& op) {
                           for (const ConditionalExpr& t : op.terms) push(Item{&t});
                         },
                     });
                   },
                   [&](const PyPlaceholder* p) { placeholder(*p); },
                   [&](const PyElement* e) { push_set(e->belong_to, push); },
                   [&](const PySubscript* s) { push_subscript(*s, push); },
                   [&](const Box<DecisionVar>* d) { push_decision_var(*d, push); },
               },
               item);
  }

  template <class Push>
  void expand_expr(const Expression& e, Push& push) {
    e.node().visit(Overloaded{
        [](const PyNumberLit&) {},
        [&](const PyPlaceholder& p) { placeholder(p); },
        [&](const PyElement& el) { push_set(el.belong_to, push); },
        [&](const DecisionVar&) { push_decision_var(e.get_box<DecisionVar>(), push); },
        [&](const PySubscript& s) { push_subscript(s, push); },
        [&](const PyArrayLength& a) {
          std::visit([&](const auto& array) { push(Item{&array}); }, a.array);
        },
        [&](const UnaryOp& u) { push(Item{&u.operand}); },
        [&](const BinaryOp& b) {
          push(Item{&b.left});
          push(Item{&b.right});
        },
        [&](const CommutativeOp& c) {
          for (const Expression& t : c.terms) push(Item{&t});
        },
        [&](const ReductionOp& r) {
          push(Item{&r.index});
          if (r.condition) push(Item{&*r.condition});
          push(Item{&r.operand});
        },
    });
  }

  // An element is compared once its set has been walked.
  void leave(const Item& item) {
    if (auto* e = std::get_if<const Expression*>(&item)) {
      if (auto* el = (*e)->get_if<PyElement>()) element(*el);
    } else if (auto* el = std::get_if<const PyElement*>(&item)) {
      element(**el);
    }
  }

  template <class Push>
  void push_set(const Set& set, Push& push) {
    std::visit(Overloaded{
                   [&](const PyRange& r) {
                     push(Item{&r.start});
                     push(Item{&r.end});
                   },
                   [&](const PyPlaceholder& p) { push(Item{&p}); },
                   [&](const Box<PyElement>& inner) { push(Item{&inner.get()}); },
                   [&](const PySubscript& s) { push(Item{&s}); },
               },
               set);
  }

  template <class Push>
  void push_subscript(const PySubscript& s, Push& push) {
    std::visit(Overloaded{
                   [&](const PyPlaceholder& p) { push(Item{&p}); },
                   [&](const Box<PyElement>& e) { push(Item{&e.get()}); },
                   [&](const Box<DecisionVar>& d) { push(Item{&d}); },
                   [&](const Box<PySubscript>& inner) { push(Item{&inner.get()}); },
               },
               s.variable);
    for (const Expression& x : s.subscripts.items) push(Item{&x});
  }

  // The shape, then the upper and the lower bound.
  template <class Push>
  void push_decision_var(const Box<DecisionVar>& box, Push& push) {
    if (!decision_var(box)) return;
    const DecisionVar& d = box.get();
    for (const Expression& x : d.shape) push(Item{&x});
    for (const DecisionVarBound* b : {&d.upper_bound, &d.lower_bound}) {
      std::visit(Overloaded{
                     [&](const Expression& x) { push(Item{&x}); },
                     [&](const PyPlaceholder& p) { push(Item{&p}); },
                     [&](const Box<PySubscript>& s) { push(Item{&s.get()}); },
                 },
                 *b);
    }
  }

  // The operand `name` is compared with: the first use's, or the index's, or
  // else the first one met in this part (null when `operand` is that one).
  const NamedOperand* known(std::string_view name, NamedOperand operand) {
    if (uses_ != nullptr) return uses_->first_or_enter(name, operand);
    auto [at, inserted] = met_index_.try_emplace(name, met_.size());
    if (inserted) met_.emplace_back(name, std::move(operand));
    if (index_ == nullptr) return nullptr;
    if (const NamedOperand* first = index_->first_use(name, part_)) return first;
    return inserted ? nullptr : &met_[at->second].second;
  }

  bool checking() const { return index_ != nullptr || uses_ != nullptr; }

  void placeholder(const PyPlaceholder& p) {
    const NamedOperand* k = known(p.name, NamedPlaceholder{p.ndim});
    if (k == nullptr) return;
    auto* same = std::get_if<NamedPlaceholder>(k);
    // Only the number of dimensions must agree: shape, data type and texts
    // may differ between uses of one placeholder.
    if (same == nullptr || same->ndim != p.ndim) duplicated(p.name);
  }

  // False when the record was met before in this part. A record is itself
  // whatever its bounds compare to (a NaN bound equals nothing).
  bool decision_var(const Box<DecisionVar>& box) {
    const DecisionVar& d = box.get();
    if (!checked_.insert(&d).second) return false;
    const NamedOperand* k = known(d.name, box);
    if (k == nullptr) return true;
    auto* same = std::get_if<Box<DecisionVar>>(k);
    if (same == nullptr || (&same->get() != &d && !(same->get() == d))) duplicated(d.name);
    return true;
  }

  void element(const PyElement& e) {
    if (!checking()) return;
    auto [at, inserted] = elements_.try_emplace(e.name, &e);
    if (!inserted && !(*at->second == e)) duplicated(e.name);
  }

  // Records a duplicated name once, in the order found.
  void duplicated(std::string_view name) {
    if (duplicated_names_.insert(name).second) duplicated_.push_back(name);
  }

  const NameIndex* index_ = nullptr;
  FirstUses* uses_ = nullptr;
  Part part_{PartKind::Objective, {}};
  InterruptPoll* poll_;
  std::vector<PostOrderEntry<Item>> stack_;
  // The names of the part, in the order met, with the first operand of each.
  std::vector<std::pair<std::string_view, NamedOperand>> met_;
  std::unordered_map<std::string_view, std::size_t> met_index_;
  // The first element met under each name; the walked tree holds them.
  std::unordered_map<std::string_view, const PyElement*> elements_;
  std::vector<std::string_view> duplicated_;
  std::unordered_set<std::string_view> duplicated_names_;
  std::unordered_set<const DecisionVar*> checked_;
};

PartWalker::PartWalker(InterruptPoll* poll) : walk_(std::make_unique<PartWalk>(poll)) {}

PartWalker::~PartWalker() = default;

PartNames PartWalker::check(const NameIndex& index, Part part,
                            std::initializer_list<const Expression*> sides) {
  walk_->start(&index, nullptr, part);
  for (const Expression* side : sides) {
    walk_->walk(*side);
    walk_->ensure();
  }
  return walk_->take();
}

void PartWalker::check(FirstUses& uses, std::initializer_list<const Expression*> sides,
                       ElementScope scope) {
  walk_->start(nullptr, &uses, Part{PartKind::Objective, {}});
  for (const Expression* side : sides) {
    walk_->walk(*side, scope);
    walk_->ensure();
  }
}

PartNames PartWalker::collect(std::initializer_list<const Expression*> sides) {
  walk_->start(nullptr, nullptr, Part{PartKind::Objective, {}});
  for (const Expression* side : sides) walk_->walk(*side);
  return walk_->take();
}

PartNames NameIndex::check(Part part, std::initializer_list<const Expression*> sides) const {
  return PartWalker().check(*this, part, sides);
}

PartNames NameIndex::collect(std::initializer_list<const Expression*> sides) {
  return PartWalker().collect(sides);
}

const NamedOperand* FirstUses::first_or_enter(std::string_view name, const NamedOperand& operand) {
  auto it = uses_.find(name);
  if (it != uses_.end()) return &it->second;
  uses_.emplace(std::string(name), operand);
  return nullptr;
}

const NamedOperand* NameIndex::first_use(std::string_view name, Part part) const {
  auto it = names_.find(name);
  if (it == names_.end()) return nullptr;
  const Users& users = it->second;
  if (users.objective) return &*users.objective;
  for (PartKind kind : {PartKind::Constraint, PartKind::PenaltyTerm}) {
    const UseMap& m = uses(users, kind);
    auto first = m.begin();
    if (first != m.end() && kind == part.kind && first->first == part.key) ++first;
    if (first != m.end()) return &first->second;
  }
  return nullptr;
}

void NameIndex::add_to_objective(const PartNames& names, bool before) {
  for (const auto& [name, operand] : names) {
    Users& users = names_[name];
    if (before || !users.objective) users.objective = operand;
  }
}

void NameIndex::set(Part part, PartNames names) {
  PartMap& map = parts(part.kind);
  auto at = map.lower_bound(part.key);
  if (at != map.end() && at->first == part.key) {
    for (const std::string& name : at->second) {
      auto it = names_.find(name);
      UseMap& m = uses(it->second, part.kind);
      m.erase(m.find(part.key));
      if (it->second.empty()) names_.erase(it);
    }
  } else {
    at = map.emplace_hint(at, std::string(part.key), std::vector<std::string>{});
  }
  std::vector<std::string>& listed = at->second;
  listed.clear();
  listed.reserve(names.size());
  for (auto& [name, operand] : names) {
    // Parts entered in the order of their keys (a problem made whole at
    // once) each come last: the hint makes that a step.
    UseMap& m = uses(names_[name], part.kind);
    m.insert_or_assign(m.end(), std::string(part.key), std::move(operand));
    listed.push_back(std::move(name));
  }
}

}  // namespace quennic
