// OMMX functions of decision-variable ids: the form (constant, linear,
// quadratic, polynomial) records how a function was built; its terms are
// kept in flat vectors by degree, appended freely and sorted and merged once
// by `normalize`.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quennic {

enum class FnForm : std::uint8_t { Constant, Linear, Quadratic, Polynomial };

struct LinearTerm {
  std::uint64_t id;
  double coefficient;
};
// row <= column
struct QuadraticTerm {
  std::uint64_t row;
  std::uint64_t column;
  double coefficient;
};
// Terms of degree three or more; ids ascending, repeated for powers.
struct Monomial {
  std::vector<std::uint64_t> ids;
  double coefficient;
};

// Whether a coefficient that merged terms add up to is cleared: its
// magnitude is at most machine epsilon (never NaN).
inline bool negligible(double c) {
  return std::fabs(c) <= std::numeric_limits<double>::epsilon();
}

struct Function {
  FnForm form = FnForm::Constant;
  double constant = 0.0;
  std::vector<LinearTerm> linear;
  std::vector<QuadraticTerm> quadratic;
  std::vector<Monomial> higher;
  // Set when terms were combined by a sum or a product: `normalize` then
  // clears coefficients of magnitude at most machine epsilon.
  bool merged = false;

  static Function constant_of(double c) {
    Function f;
    f.constant = c;
    return f;
  }

  // The constant 0 again, keeping the capacity of the term lists.
  void clear() {
    form = FnForm::Constant;
    constant = 0.0;
    linear.clear();
    quadratic.clear();
    higher.clear();
    merged = false;
  }

  // Whether the constant and every coefficient are finite numbers.
  bool is_finite() const;

  bool has_terms() const { return !linear.empty() || !quadratic.empty() || !higher.empty(); }
  void raise_form(FnForm f) {
    if (f > form) form = f;
  }
  void push_linear(std::uint64_t id, double c) { linear.push_back({id, c}); }
  void push_quadratic(std::uint64_t a, std::uint64_t b, double c) {
    quadratic.push_back(a <= b ? QuadraticTerm{a, b, c} : QuadraticTerm{b, a, c});
  }
  // A product of ids (any order, any count) times c, in the bucket of its
  // degree.
  void push_product(std::vector<std::uint64_t> ids, double c);

  // this += scale * other (terms only; constants are the caller's): the terms
  // are moved out of `other`, which keeps its constant.
  void add_terms(Function&& other, double scale);
  // Sorts and merges like terms (adding in order of appearance), and clears
  // near-zero coefficients when terms were merged.
  void normalize();
  // Multiplies every coefficient and the constant by c; c == 0 leaves the
  // form with no terms and constant 0.
  void scale(double c);
};

}  // namespace quennic
